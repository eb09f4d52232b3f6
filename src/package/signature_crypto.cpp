// What every Ed25519 verification checks before a library sees the signature, and the
// library that then decides: Nettle where the build has it, libgcrypt on Windows.

#include "package/signature_crypto.h"

#include <algorithm>

#include "core/text.h"
#include "package/signature_crypto_libraries.h"

namespace qxv {

namespace {

// The order of the group, L = 2^252 + 27742317777372353535851937790883648493, as the
// 32 little-endian bytes a signature's S is written in.
constexpr std::array<uint8_t, 32> kGroupOrder = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

}  // namespace

bool CanonicalEd25519S(const std::array<uint8_t, 64>& signature) {
    // Compared from the most significant byte down.
    for (size_t i = 32; i-- > 0;) {
        const uint8_t s = signature[32 + i];
        if (s != kGroupOrder[i]) {
            return s < kGroupOrder[i];
        }
    }
    return false;  // S equals L
}

bool UsableEd25519Key(const std::array<uint8_t, 32>& publicKey, std::string* error) {
    // Little-endian y; the top bit of the last byte is x's sign, not part of y.
    const bool highLimbZero = std::all_of(publicKey.begin() + 24, publicKey.end() - 1,
                                          [](uint8_t b) { return b == 0; }) &&
                              (publicKey.back() & 0x7F) == 0;
    if (highLimbZero && error != nullptr) {
        *error = "not a usable Ed25519 public key (the upper 63 bits of its y coordinate are zero)";
    }
    return !highLimbZero;
}

bool VerifyEd25519(const std::array<uint8_t, 32>& publicKey, std::span<const uint8_t> message,
                   const std::array<uint8_t, 64>& signature, std::string* error) {
    if (!UsableEd25519Key(publicKey, error)) {
        return false;
    }
    if (message.size() > kEd25519MaxMessageBytes) {
        if (error != nullptr) {
            *error = Format("a signed message of %zu bytes is more than the %zu the library takes",
                            message.size(), kEd25519MaxMessageBytes);
        }
        return false;
    }
    if (!CanonicalEd25519S(signature)) {
        if (error != nullptr) {
            *error = "the signature is not in canonical form (its S is not below the group order)";
        }
        return false;
    }
#ifdef _WIN32
    return GcryptVerifyEd25519(publicKey, message, signature, error);
#else
    return NettleVerifyEd25519(publicKey, message, signature);
#endif
}

}  // namespace qxv
