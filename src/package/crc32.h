#pragma once
// CRC-32 (reflected 0xEDB88320, init and final XOR 0xFFFFFFFF; "123456789" gives
// 0xCBF43926), incremental: pass the previous result to continue.

#include <cstddef>
#include <cstdint>

namespace qxv {

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);
inline uint32_t Crc32(const void* data, size_t size) {
    return Crc32Update(0, data, size);
}

}  // namespace qxv
