#pragma once
// The libraries' own Ed25519 verification, without the checks VerifyEd25519 makes first
// (signature_crypto.h). Each is true only when the library accepts the signature; false
// for every other outcome. Only signature_crypto.cpp, the tests and the fuzz target that
// sets them against each other call these.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qxv {

// libgcrypt: the verification on Windows. *error is set when the library cannot be used.
bool GcryptVerifyEd25519(const std::array<uint8_t, 32>& publicKey, std::span<const uint8_t> message,
                         const std::array<uint8_t, 64>& signature, std::string* error);

#ifndef _WIN32
// Nettle: the verification elsewhere (about fifteen times faster than libgcrypt's).
bool NettleVerifyEd25519(const std::array<uint8_t, 32>& publicKey, std::span<const uint8_t> message,
                         const std::array<uint8_t, 64>& signature);
#endif

}  // namespace qxv
