#pragma once
// The libraries' own Ed25519 verification, without the checks VerifyEd25519 makes first
// (signature_crypto.h). Each is true only when the library accepts the signature; false
// for every other outcome. Only signature_crypto.cpp, the tests and the fuzz target that
// sets them against each other call these (and libgcrypt's digests on Windows). Outside
// Windows libgcrypt is in qxv_package_gcrypt, which only the tests and the fuzz target
// link: the programs load no library they do not use.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qxv {

// libgcrypt: the verification on Windows. *error is set when the library cannot be used.
bool GcryptVerifyEd25519(const std::array<uint8_t, 32>& publicKey, std::span<const uint8_t> message,
                         const std::array<uint8_t, 64>& signature, std::string* error);

// libgcrypt initialised for its first use (once); false with *error when the installed
// library is older than the one built against.
bool GcryptReady(std::string* error);
// "call failed: " and libgcrypt's text for err.
std::string GcryptFailed(const char* call, unsigned int err);

#ifndef _WIN32
// Nettle: the verification elsewhere (about fifteen times faster than libgcrypt's).
bool NettleVerifyEd25519(const std::array<uint8_t, 32>& publicKey, std::span<const uint8_t> message,
                         const std::array<uint8_t, 64>& signature);
#endif

}  // namespace qxv
