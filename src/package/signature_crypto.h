#pragma once
// The cryptography that signed packages need: Ed25519 verification (Nettle, or
// libgcrypt on Windows) and the package's digests (BLAKE2b-512 from libsodium, or
// libgcrypt on Windows; SHA-256 from libgcrypt). Only the signature_crypto_*.cpp files
// see the libraries.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qxv {

// The longest message VerifyEd25519 takes. The library carries the message inside an
// S-expression, whose data fields hold less than 64 KiB; a longer one would end the
// process inside the library, so it is refused here.
inline constexpr size_t kEd25519MaxMessageBytes = 64000;

// False, with *error, for a public key the library cannot take: one whose y coordinate
// has its upper 63 bits zero ends the process inside libgcrypt 1.10 ("mulm_25519:
// different sizes"). No key made by a signing program looks like that (the odds are
// 2^-63); only a made-up key file does.
bool UsableEd25519Key(const std::array<uint8_t, 32>& publicKey, std::string* error);

// False for a signature whose S (its second half, little-endian) is not below the order
// of the group: S + L verifies as S does, so such a signature is another writing of a
// valid one, which no signing program makes.
bool CanonicalEd25519S(const std::array<uint8_t, 64>& signature);

// True when signature is a valid Ed25519 signature of message by publicKey. False for
// a wrong signature, a key that is no curve point or not UsableEd25519Key, a message
// longer than kEd25519MaxMessageBytes, a signature that is not CanonicalEd25519S, and when
// the library cannot be used (then *error, when given, says why; it stays empty for a
// plain mismatch). The checks come before any library sees the input.
bool VerifyEd25519(const std::array<uint8_t, 32>& publicKey, std::span<const uint8_t> message,
                   const std::array<uint8_t, 64>& signature, std::string* error = nullptr);

// A digest of one stream of bytes fed in pieces: the BLAKE2b-512 that a package's
// signature signs, or the SHA-256 that records keep.
class StreamDigest {
  public:
    enum class Algorithm { kBlake2b512, kSha256 };
    explicit StreamDigest(Algorithm algorithm);
    ~StreamDigest();
    StreamDigest(const StreamDigest&) = delete;
    StreamDigest& operator=(const StreamDigest&) = delete;

    // False, with *error, when the library cannot be used; Update and Finish then do
    // nothing.
    bool Ready(std::string* error) const;
    void Update(const uint8_t* data, size_t size);
    // The digest into out, which holds 64 bytes for BLAKE2b-512 and 32 for SHA-256.
    void Finish(std::span<uint8_t> out);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qxv
