// The package's digests where the build has the Debian libraries: BLAKE2b-512 from
// libsodium (libsodium-dev; Nettle 3.8 has none, and libsodium's is the fastest at hand),
// SHA-256 from Nettle (nettle-dev), which uses the processor's SHA instructions.

#include <nettle/sha2.h>
#include <sodium.h>

#include <algorithm>
#include <variant>

#include "package/signature_crypto.h"

namespace qxv {

struct StreamDigest::State {
    // The alternative held here is the record of the algorithm; no separate field names it. A new
    // State holds the first one, crypto_generichash_state, so the constructor emplaces only for
    // SHA-256.
    std::variant<crypto_generichash_state, sha256_ctx> context;
    bool ready = false;
};

StreamDigest::StreamDigest(Algorithm algorithm) : state_(std::make_unique<State>()) {
    if (algorithm == Algorithm::kSha256) {
        sha256_init(&state_->context.emplace<sha256_ctx>());
        state_->ready = true;
        return;
    }
    // Runs once per process, however many digests are made. sodium_init gives 0 the first time, 1
    // when already initialised and -1 on failure, so >= 0 accepts both good results.
    static const bool initialised = sodium_init() >= 0;
    state_->ready =
        initialised && crypto_generichash_init(&std::get<crypto_generichash_state>(state_->context),
                                               nullptr, 0, crypto_generichash_BYTES_MAX) == 0;
}

StreamDigest::~StreamDigest() = default;

bool StreamDigest::Ready(std::string* error) const {
    if (!state_->ready && error != nullptr) {
        *error = "libsodium cannot be initialised";
    }
    return state_->ready;
}

void StreamDigest::Update(const uint8_t* data, size_t size) {
    if (!state_->ready) {
        return;
    }
    if (auto* sha = std::get_if<sha256_ctx>(&state_->context)) {
        sha256_update(sha, size, data);
    } else {
        crypto_generichash_update(&std::get<crypto_generichash_state>(state_->context), data, size);
    }
}

void StreamDigest::Finish(std::span<uint8_t> out) {
    // Leaves out untouched, so a caller learns of the failure only from Ready.
    if (!state_->ready) {
        return;
    }
    if (auto* sha = std::get_if<sha256_ctx>(&state_->context)) {
        uint8_t digest[SHA256_DIGEST_SIZE];
        // This also resets the context for a new message, whereas the BLAKE2b final call ends its
        // state: take Finish as the last call on either.
        sha256_digest(sha, sizeof digest, digest);
        // A shorter out gets the leading bytes, and a longer one keeps its tail: of 64 bytes,
        // SHA-256 fills 32.
        std::copy(digest, digest + std::min(out.size(), sizeof digest), out.begin());
        return;
    }
    uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&std::get<crypto_generichash_state>(state_->context), digest,
                             sizeof digest);
    std::copy(digest, digest + std::min(out.size(), sizeof digest), out.begin());
}

}  // namespace qxv
