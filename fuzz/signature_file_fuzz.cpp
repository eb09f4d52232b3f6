// The readers of key files and signature files, which come from whoever hands over a
// package. A text either parses into fields that are what the text says, or is refused
// with a reason; a parsed global signature never holds for a key whose secret half was
// thrown away when it was made (were it to hold, the check would be forgeable), and a
// parsed key can be verified with (the library does not end the process).
//
// Ed25519 verification itself: the two libraries behind the one interface (Nettle, and
// libgcrypt as on Windows) agree on every key, message and signature that passes the
// interface's own checks, and the interface says what they say.
//
// Input: one byte of switches, then the text.
//   bit 1: 1 = a verification: 32 key bytes, 64 signature bytes, the message (bit 0 unused)
//   bit 0: 0 = a signature file, 1 = a key file

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/signature_crypto.h"
#include "package/signature_crypto_libraries.h"
#include "package/signature_file.h"

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Made by the signing program, its secret key deleted at once.
const char kNobodysKey[] =
    "untrusted comment: minisign public key A9A02A51E29BEB84\n"
    "RWSE65viUSqgqS2vMg0I60ci9bPKf4L1ZiTNsgQ2M8COiaBWVM5akB+J\n";

void CheckSignatureFile(std::string_view text) {
    using namespace qxv;
    SignatureFile signature;
    std::string error;
    if (!ParseSignatureFile(text, &signature, &error)) {
        if (error.empty()) {
            Broken("a refused signature file without a reason");
        }
        return;
    }
    const std::string& comment = signature.trustedComment;
    if (comment.find('\n') != std::string::npos || comment.find('\0') != std::string::npos) {
        Broken("a trusted comment holds a line end or a NUL byte");
    }
    if (text.find("\ntrusted comment: " + comment) == std::string_view::npos) {
        Broken("a trusted comment that the text does not hold");
    }
    static const PublicKey nobody = [] {
        PublicKey key;
        std::string why;
        if (!ParsePublicKey(kNobodysKey, &key, &why)) {
            Broken("the fixed key does not parse");
        }
        return key;
    }();
    std::vector<uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), comment.begin(), comment.end());
    if (VerifyEd25519(nobody.key, global, signature.globalSignature)) {
        Broken("a global signature holds for a key nobody can sign with");
    }
}

void CheckKeyFile(std::string_view text) {
    using namespace qxv;
    PublicKey key;
    std::string error;
    if (!ParsePublicKey(text, &key, &error)) {
        if (error.empty()) {
            Broken("a refused key file without a reason");
        }
        return;
    }
    // A key that parses must be safe to verify with, whatever the outcome (a key of small
    // order may even take an all-zero signature: that is Ed25519, not a fault here).
    static const std::array<uint8_t, 64> zeroSignature{};
    static const uint8_t message[] = {'m'};
    (void)VerifyEd25519(key.key, message, zeroSignature);
    const std::string id = KeyIdText(key.keyId);
    if (id.empty() || id.size() > 16 || (id.size() > 1 && id[0] == '0')) {
        Broken("a key id that is not as the signing program shows it");
    }
}

void CheckVerification(const uint8_t* data, size_t size) {
    using namespace qxv;
    std::array<uint8_t, 32> key{};
    std::array<uint8_t, 64> signature{};
    if (size < key.size() + signature.size()) {
        return;
    }
    std::memcpy(key.data(), data, key.size());
    std::memcpy(signature.data(), data + key.size(), signature.size());
    const std::span<const uint8_t> message(data + key.size() + signature.size(),
                                           size - key.size() - signature.size());
    std::string error;
    const bool verdict = VerifyEd25519(key, message, signature, &error);
    if (!UsableEd25519Key(key, nullptr) || message.size() > kEd25519MaxMessageBytes) {
        return;  // refused before either library sees it
    }
    if (!CanonicalEd25519S(signature)) {
        if (verdict) {
            Broken("a signature with S not below the group order was accepted");
        }
        return;
    }
    std::string gcryptError;
    const bool gcrypt = GcryptVerifyEd25519(key, message, signature, &gcryptError);
    const bool nettle = NettleVerifyEd25519(key, message, signature);
    if (!gcryptError.empty()) {
        Broken("libgcrypt cannot be used");
    }
    if (gcrypt != nettle) {
        Broken(nettle ? "Nettle accepts a signature that libgcrypt refuses"
                      : "libgcrypt accepts a signature that Nettle refuses");
    }
    if (verdict != nettle) {
        Broken("the interface's verdict is not the library's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 2) != 0) {
        CheckVerification(data + 1, size - 1);
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0) {
        CheckSignatureFile(text);
    } else {
        CheckKeyFile(text);
    }
    return 0;
}
