#pragma once
// Pieces of the XMODEM-1K sender that callers and tests may use on their own.

#include <climits>
#include <cstddef>
#include <cstdint>

namespace qxv {

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR.
uint16_t Crc16Xmodem(const uint8_t* data, size_t size);

inline constexpr size_t kXmodemDataSize = 1024;
// The longest image whose transfer result fits XmodemSend's signed 32-bit count: the
// result counts every acknowledged block, and one block more than the image fills.
inline constexpr int64_t kXmodemMaxImageSize = INT32_MAX - 1024;
inline constexpr size_t kXmodemCrcFrameSize = 1029;
inline constexpr size_t kXmodemSumFrameSize = 1028;

// Builds the frame of block `number` carrying image[offset, offset + 1024) into frame
// (room for 1029 bytes); a short or empty block gets 0x1A after its bytes, then zeros.
// Returns the frame's length.
size_t BuildXmodemFrame(uint8_t* frame, bool crcMode, uint8_t number, const uint8_t* image,
                        int64_t imageSize, int64_t offset);

}  // namespace qxv
