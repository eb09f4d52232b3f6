// Nettle (Debian: nettle-dev) for Ed25519 verification where it is available.

#include <nettle/eddsa.h>

#include "package/signature_crypto_libraries.h"

namespace qxv {

bool NettleVerifyEd25519(const std::array<uint8_t, 32>& publicKey, std::span<const uint8_t> message,
                         const std::array<uint8_t, 64>& signature) {
    return ed25519_sha512_verify(publicKey.data(), message.size(), message.data(),
                                 signature.data()) == 1;
}

}  // namespace qxv
