// The package's digests on Windows: BLAKE2b-512 and SHA-256 from libgcrypt
// (libgcrypt-mingw-w64-dev), linked statically.

#include <gcrypt.h>

#include <algorithm>
#include <memory>

#include "package/signature_crypto.h"
#include "package/signature_crypto_libraries.h"

namespace qxv {

namespace {

struct MdClose {
    void operator()(gcry_md_hd_t md) const { gcry_md_close(md); }
};
using Md = std::unique_ptr<gcry_md_handle, MdClose>;

}  // namespace

struct StreamDigest::State {
    // Null until gcry_md_open succeeds, which makes it the ready flag that Ready, Update and
    // Finish test.
    Md md;
    int algorithm = 0;
    std::string error;
};

StreamDigest::StreamDigest(Algorithm algorithm) : state_(std::make_unique<State>()) {
    state_->algorithm = algorithm == Algorithm::kBlake2b512 ? GCRY_MD_BLAKE2B_512 : GCRY_MD_SHA256;
    // Must come before gcry_md_open; on failure error already holds the text that Ready hands out.
    if (!GcryptReady(&state_->error)) {
        return;
    }
    gcry_md_hd_t handle = nullptr;
    const gcry_error_t err = gcry_md_open(&handle, state_->algorithm, 0);
    if (err != 0) {
        state_->error = GcryptFailed("gcry_md_open", err);
        return;
    }
    state_->md.reset(handle);
}

StreamDigest::~StreamDigest() = default;

bool StreamDigest::Ready(std::string* error) const {
    if (!state_->md && error != nullptr) {
        *error = state_->error;
    }
    return state_->md != nullptr;
}

void StreamDigest::Update(const uint8_t* data, size_t size) {
    if (state_->md) {
        gcry_md_write(state_->md.get(), data, size);
    }
}

void StreamDigest::Finish(std::span<uint8_t> out) {
    if (!state_->md) {
        return;
    }
    // Reading finalises the digest, so no Update may follow. The bytes belong to the handle and
    // are copied out while md still owns it.
    const unsigned char* value = gcry_md_read(state_->md.get(), state_->algorithm);
    // The digest is 64 bytes for BLAKE2b-512 and 32 for SHA-256. A 32-byte out takes the first
    // half of a BLAKE2b-512 value; a longer out keeps its tail.
    const size_t length = std::min<size_t>(out.size(), gcry_md_get_algo_dlen(state_->algorithm));
    std::copy(value, value + length, out.begin());
}

}  // namespace qxv
