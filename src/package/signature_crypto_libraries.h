#pragma once
// The libraries' own Ed25519 verification, without the checks VerifyEd25519 makes first
// (signature_crypto.h). Each is true only when the library accepts the signature; false
// for every other outcome. Only signature_crypto.cpp, the tests and the fuzz target that
// sets them against each other call these.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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

#ifndef _WIN32
namespace qxv {

// libsodium's BLAKE2b-512 over a stream of pieces: a little faster than libgcrypt's, and
// the slowest of the package's digests, so it sets how long reading a package takes.
class SodiumBlake2b512 {
  public:
    SodiumBlake2b512();
    ~SodiumBlake2b512();
    SodiumBlake2b512(const SodiumBlake2b512&) = delete;
    SodiumBlake2b512& operator=(const SodiumBlake2b512&) = delete;

    // False when the library cannot be used; Update and Finish then do nothing.
    bool Ready() const;
    void Update(const uint8_t* data, size_t size);
    void Finish(std::span<uint8_t> out);  // up to 64 bytes of the digest

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qxv
#endif
