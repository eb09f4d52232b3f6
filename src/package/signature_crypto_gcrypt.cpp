// libgcrypt (Debian: libgcrypt20-dev; libgcrypt-mingw-w64-dev for Windows): the package's
// digests (its BLAKE2b-512 from libsodium where the build has it), and Ed25519
// verification on Windows.

#include <gcrypt.h>

#include <algorithm>
#include <memory>

#include "core/text.h"
#include "package/signature_crypto.h"
#include "package/signature_crypto_libraries.h"

namespace qxv {

namespace {

// The library must be initialised once before its first use. Only public keys pass
// through it, so it needs no secure memory (which would want privileges on some
// systems and warn without them).
bool CryptoReady(std::string* error) {
    static const char* const version = [] {
        const char* found = gcry_check_version(GCRYPT_VERSION);
        if (found != nullptr) {
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        return found;
    }();
    if (version == nullptr && error != nullptr) {
        *error = Format("libgcrypt %s or later is needed, %s is installed", GCRYPT_VERSION,
                        gcry_check_version(nullptr));
    }
    return version != nullptr;
}

struct SexpRelease {
    void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpRelease>;

struct MdClose {
    void operator()(gcry_md_hd_t md) const { gcry_md_close(md); }
};
using Md = std::unique_ptr<gcry_md_handle, MdClose>;

std::string GcryText(const char* call, gcry_error_t err) {
    return Format("%s failed: %s", call, gcry_strerror(err));
}

}  // namespace

bool GcryptVerifyEd25519(const std::array<uint8_t, 32>& publicKey, std::span<const uint8_t> message,
                         const std::array<uint8_t, 64>& signature, std::string* error) {
    if (!CryptoReady(error)) {
        return false;
    }
    gcry_sexp_t key = nullptr;
    gcry_sexp_t sig = nullptr;
    gcry_sexp_t data = nullptr;
    gcry_error_t err =
        gcry_sexp_build(&key, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                        static_cast<int>(publicKey.size()), publicKey.data());
    const Sexp keyOwner(key);
    if (err == 0) {
        err = gcry_sexp_build(&sig, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32,
                              signature.data(), 32, signature.data() + 32);
    }
    const Sexp sigOwner(sig);
    if (err == 0) {
        err = gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                              static_cast<int>(message.size()), message.data());
    }
    const Sexp dataOwner(data);
    if (err != 0) {
        if (error != nullptr) {
            *error = GcryText("gcry_sexp_build", err);
        }
        return false;
    }
    // Anything but success is a signature that does not hold for this key and message
    // (a bad signature, or a key that is no point of the curve).
    return gcry_pk_verify(sig, data, key) == 0;
}

struct StreamDigest::State {
    Md md;
    int algorithm = 0;
    std::string error;
#ifndef _WIN32
    // BLAKE2b-512 from libsodium where the build has it.
    std::unique_ptr<SodiumBlake2b512> sodium;
#endif
};

StreamDigest::StreamDigest(Algorithm algorithm) : state_(std::make_unique<State>()) {
    state_->algorithm = algorithm == Algorithm::kBlake2b512 ? GCRY_MD_BLAKE2B_512 : GCRY_MD_SHA256;
#ifndef _WIN32
    if (algorithm == Algorithm::kBlake2b512) {
        state_->sodium = std::make_unique<SodiumBlake2b512>();
        if (state_->sodium->Ready()) {
            return;
        }
        state_->sodium.reset();
    }
#endif
    if (!CryptoReady(&state_->error)) {
        return;
    }
    gcry_md_hd_t handle = nullptr;
    const gcry_error_t err = gcry_md_open(&handle, state_->algorithm, 0);
    if (err != 0) {
        state_->error = GcryText("gcry_md_open", err);
        return;
    }
    state_->md.reset(handle);
}

StreamDigest::~StreamDigest() = default;

bool StreamDigest::Ready(std::string* error) const {
#ifndef _WIN32
    if (state_->sodium) {
        return true;
    }
#endif
    if (!state_->md && error != nullptr) {
        *error = state_->error;
    }
    return state_->md != nullptr;
}

void StreamDigest::Update(const uint8_t* data, size_t size) {
#ifndef _WIN32
    if (state_->sodium) {
        state_->sodium->Update(data, size);
        return;
    }
#endif
    if (state_->md) {
        gcry_md_write(state_->md.get(), data, size);
    }
}

void StreamDigest::Finish(std::span<uint8_t> out) {
#ifndef _WIN32
    if (state_->sodium) {
        state_->sodium->Finish(out);
        return;
    }
#endif
    if (!state_->md) {
        return;
    }
    const unsigned char* value = gcry_md_read(state_->md.get(), state_->algorithm);
    const size_t length = std::min<size_t>(out.size(), gcry_md_get_algo_dlen(state_->algorithm));
    std::copy(value, value + length, out.begin());
}

}  // namespace qxv
