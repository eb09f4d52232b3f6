// libgcrypt (Debian: libgcrypt20-dev; libgcrypt-mingw-w64-dev for Windows): Ed25519
// verification on Windows, and elsewhere for the tests and the fuzz target that hold it
// against Nettle's.

#include <gcrypt.h>

#include <algorithm>
#include <memory>

#include "core/text.h"
#include "package/signature_crypto.h"
#include "package/signature_crypto_libraries.h"

namespace qxv {

// The library must be initialised once before its first use. Only public keys pass
// through it, so it needs no secure memory (which would want privileges on some
// systems and warn without them).
bool GcryptReady(std::string* error) {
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

std::string GcryptFailed(const char* call, unsigned int err) {
    return Format("%s failed: %s", call, gcry_strerror(err));
}

namespace {

struct SexpRelease {
    void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpRelease>;

}  // namespace

bool GcryptVerifyEd25519(const std::array<uint8_t, 32>& publicKey, std::span<const uint8_t> message,
                         const std::array<uint8_t, 64>& signature, std::string* error) {
    if (!GcryptReady(error)) {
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
            *error = GcryptFailed("gcry_sexp_build", err);
        }
        return false;
    }
    // Anything but success is a signature that does not hold for this key and message
    // (a bad signature, or a key that is no point of the curve).
    return gcry_pk_verify(sig, data, key) == 0;
}

}  // namespace qxv
