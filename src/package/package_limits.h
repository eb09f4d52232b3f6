#pragma once
// How large a package and how long a model name the links can carry: decisions over
// sizes and names only, made before anything is read in full or sent.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qxv {

// A package's length is a 32-bit value: the body length in its header plus the header,
// and the size field of the TCP handshake. A longer package cannot be described.
inline constexpr uint64_t kMaxPackageBytes = 0xFFFFFFFFu;

// The XMODEM sender counts the bytes it sends in signed 32 bits, whole 1024-byte blocks
// included: the largest image that one transfer over a serial port carries.
inline constexpr uint64_t kMaxSerialImageBytes = 0x7FFFFFFFu - 1024;

// The TCP handshake's model field: 24 bytes with the terminating zero.
inline constexpr size_t kMaxHandshakeModelBytes = 23;

bool PackageLengthFits(uint64_t packageBytes);

// Whether the slave family's whole package goes over a serial port in one transfer.
bool FitsOneSerialTransfer(uint64_t packageBytes);

// Whether the model, in the narrow text the receiver is sent, fits the handshake.
bool ModelFitsHandshake(const std::string& model);

// The model's length in that narrow text.
size_t HandshakeModelBytes(const std::string& model);

}  // namespace qxv
