#include "package/package_signature.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>

#include "core/file_path.h"
#include "core/text.h"
#include "package/package_file.h"
#include "package/signature_crypto.h"

namespace qxv {

namespace {

SignatureCheck Malformed(SignatureCheck check, const std::string& why) {
    check.state = SignatureState::kMalformed;
    check.keyId.clear();
    check.text = Format("unusable signature file %s: %s", check.signaturePath.c_str(), why.c_str());
    return check;
}

// What the signature signs: the package's BLAKE2b-512 digest, or the package itself.
bool SignedMessage(const std::string& packagePath, SignatureForm form, uint64_t legacyMaxBytes,
                   std::vector<uint8_t>* message, std::string* error) {
    PackageFile package;
    if (!package.Open(packagePath)) {
        *error =
            "the package cannot be opened: " +
            (package.Kind() != nullptr ? std::string(package.Kind()->english) : package.Error());
        return false;
    }
    if (form == SignatureForm::kPrehashed) {
        std::array<uint8_t, 64> digest;
        if (!Blake2b512(package, &digest, error)) {
            *error = "the package cannot be read: " + *error;
            return false;
        }
        message->assign(digest.begin(), digest.end());
        return true;
    }
    legacyMaxBytes = std::min<uint64_t>(legacyMaxBytes, kEd25519MaxMessageBytes);
    if (package.Size() > legacyMaxBytes) {
        *error = Format(
            "it is in the legacy form, which this tool checks for packages of up to %llu "
            "bytes only, and the package holds %llu; sign it in the default (prehashed) "
            "form, without -l",
            static_cast<unsigned long long>(legacyMaxBytes),
            static_cast<unsigned long long>(package.Size()));
        return false;
    }
    message->resize(static_cast<size_t>(package.Size()));
    if (!package.ReadExactly(0, *message)) {
        *error = "the package cannot be read whole";
        return false;
    }
    return true;
}

}  // namespace

const char* SignatureStateName(SignatureState state) {
    switch (state) {
        case SignatureState::kGood:
            return "good";
        case SignatureState::kUnsigned:
            return "unsigned";
        case SignatureState::kBad:
            return "bad";
        case SignatureState::kUnknownKey:
            return "unknown_key";
        case SignatureState::kMalformed:
            return "malformed";
    }
    return "malformed";
}

std::string SignaturePathOf(const std::string& packagePath) {
    return packagePath + ".minisig";
}

SignatureCheck CheckPackageSignature(const std::string& packagePath,
                                     const std::vector<PublicKey>& keys, uint64_t legacyMaxBytes) {
    SignatureCheck check;
    check.signaturePath = SignaturePathOf(packagePath);
    std::error_code ec;
    const auto status = std::filesystem::status(PathFromUtf8(check.signaturePath), ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        check.state = SignatureState::kUnsigned;
        check.text = Format("no signature: %s does not exist", check.signaturePath.c_str());
        return check;
    }
    std::string text;
    std::string error;
    SignatureFile file;
    if (!ReadSignatureText(check.signaturePath, &text, &error) ||
        !ParseSignatureFile(text, &file, &error)) {
        return Malformed(check, error);
    }
    check.keyId = KeyIdText(file.keyId);
    check.form = file.form;

    std::vector<const PublicKey*> candidates;
    for (const PublicKey& key : keys) {
        if (key.keyId == file.keyId) {
            candidates.push_back(&key);
        }
    }
    if (candidates.empty()) {
        check.state = SignatureState::kUnknownKey;
        check.text = keys.empty()
                         ? Format("signed with key %s; no trusted key is set up to check it",
                                  check.keyId.c_str())
                         : Format("signed with key %s, which is none of the %zu trusted keys",
                                  check.keyId.c_str(), keys.size());
        return check;
    }

    std::vector<uint8_t> message;
    if (!SignedMessage(packagePath, file.form, legacyMaxBytes, &message, &error)) {
        return Malformed(check, error);
    }
    // The global signature covers the signature and the trusted comment's bytes.
    std::vector<uint8_t> global(file.signature.begin(), file.signature.end());
    global.insert(global.end(), file.trustedComment.begin(), file.trustedComment.end());

    bool packageHolds = false;
    for (const PublicKey* key : candidates) {
        error.clear();
        if (!VerifyEd25519(key->key, message, file.signature, &error)) {
            if (!error.empty()) {
                return Malformed(check, error);
            }
            continue;
        }
        packageHolds = true;
        if (VerifyEd25519(key->key, global, file.globalSignature, &error)) {
            check.state = SignatureState::kGood;
            check.trustedComment = file.trustedComment;
            check.text = Format("good signature by key %s", check.keyId.c_str());
            return check;
        }
    }
    check.state = SignatureState::kBad;
    check.text =
        packageHolds
            ? Format(
                  "bad signature: the trusted comment does not match its signature by key %s "
                  "(changed since it was signed)",
                  check.keyId.c_str())
            : Format(
                  "bad signature: the package does not match its signature by key %s "
                  "(changed since it was signed, or the signature of another file)",
                  check.keyId.c_str());
    return check;
}

}  // namespace qxv
