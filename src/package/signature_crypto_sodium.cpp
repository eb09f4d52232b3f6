// libsodium (Debian: libsodium-dev) for the BLAKE2b-512 of packages where it is available.

#include <sodium.h>

#include <algorithm>

#include "package/signature_crypto_libraries.h"

namespace qxv {

struct SodiumBlake2b512::State {
    crypto_generichash_state hash;
    bool ready = false;
};

SodiumBlake2b512::SodiumBlake2b512() : state_(std::make_unique<State>()) {
    // Runs once per process, at the first construction. sodium_init returns 1 when the library was
    // already initialised, so only a negative result counts as failure.
    static const bool initialised = sodium_init() >= 0;
    state_->ready = initialised && crypto_generichash_init(&state_->hash, nullptr, 0,
                                                           crypto_generichash_BYTES_MAX) == 0;
}

SodiumBlake2b512::~SodiumBlake2b512() = default;

bool SodiumBlake2b512::Ready() const {
    return state_->ready;
}

void SodiumBlake2b512::Update(const uint8_t* data, size_t size) {
    if (state_->ready) {
        crypto_generichash_update(&state_->hash, data, size);
    }
}

void SodiumBlake2b512::Finish(std::span<uint8_t> out) {
    if (!state_->ready) {
        return;
    }
    // The hash was set up for the full 64 bytes, so all of them are produced here and then cut to
    // out's size. A longer out keeps its remaining bytes as they were.
    uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state_->hash, digest, sizeof digest);
    std::copy(digest, digest + std::min(out.size(), sizeof digest), out.begin());
}

}  // namespace qxv
