/*
 * Judges a package by the signature file beside it and returns the verdict with a sentence for the
 * user. Both public overloads run CheckSignature and differ only in the callback that supplies the
 * package. The steps go from cheap to costly: find the signature file, parse it, match its key id,
 * then get the package and verify. A good verdict needs two verifications by the same key, first
 * of the package and then of the trusted comment.
 */
#include "package/package_signature.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>

#include "core/file_path.h"
#include "core/text.h"
#include "package/package_file.h"
#include "package/package_image.h"
#include "package/signature_crypto.h"

namespace qxv {

namespace {

// Works on a copy of the check, so the path and form found so far survive. The key id may already
// be set when a later step fails, and is cleared to keep the rule that a malformed check has none.
SignatureCheck Malformed(SignatureCheck check, const std::string& why) {
    check.state = SignatureState::kMalformed;
    check.keyId.clear();
    check.text = Format("unusable signature file %s: %s", check.signaturePath.c_str(), why.c_str());
    return check;
}

// What the signature signs: the package's BLAKE2b-512 digest, or the package itself.
bool SignedMessage(const DigestedPackage& package, SignatureForm form, uint64_t legacyMaxBytes,
                   std::vector<uint8_t>* message, std::string* error) {
    // The digest was computed while the package was read, so this form needs neither the whole
    // bytes nor a size limit.
    if (form == SignatureForm::kPrehashed) {
        message->assign(package.Blake2b512().begin(), package.Blake2b512().end());
        return true;
    }
    // The caller's limit can lower the library's but not raise it: 1000 stays 1000, and a value
    // above kEd25519MaxMessageBytes becomes that constant.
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
    const std::span<const uint8_t> bytes = package.HeldBytes();
    // A package may hold fewer bytes than its size; verifying just those would judge a different
    // message.
    if (bytes.size() != package.Size()) {
        *error = "the package is not held whole";
        return false;
    }
    message->assign(bytes.begin(), bytes.end());
    return true;
}

// The package at path, read for its signature; null with *error.
std::shared_ptr<const PackageImage> ReadForSignature(const std::string& packagePath,
                                                     std::string* error) {
    PackageReadError why;
    auto image = PackageImage::Read(packagePath, &why);
    // A file that cannot be opened or is not regular gets the first wording; other failures, lack
    // of memory included, count as failed reads.
    if (image == nullptr) {
        *error = (why.kind == PackageReadError::Kind::kCannotOpen ||
                          why.kind == PackageReadError::Kind::kNotRegularFile
                      ? "the package cannot be opened: "
                      : "the package cannot be read: ") +
                 why.text;
    }
    return image;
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
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new state lacks a word.
    return "malformed";
}

std::string SignaturePathOf(const std::string& packagePath) {
    return packagePath + ".minisig";
}

namespace {

// The check, with the package's bytes from package (asked only once a key could judge
// them, so that a package nobody can check is not read for nothing).
template <typename Package>
SignatureCheck CheckSignature(const std::string& packagePath, const std::vector<PublicKey>& keys,
                              uint64_t legacyMaxBytes, Package package) {
    SignatureCheck check;
    check.signaturePath = SignaturePathOf(packagePath);
    std::error_code ec;
    const auto status = std::filesystem::status(PathFromUtf8(check.signaturePath), ec);
    // Only a file that surely does not exist counts as unsigned. Another failure, such as a denied
    // directory, goes on to the read below instead of passing for a missing signature. With ec
    // given, status reports failures without throwing.
    if (status.type() == std::filesystem::file_type::not_found) {
        check.state = SignatureState::kUnsigned;
        check.text = Format("no signature: %s does not exist", check.signaturePath.c_str());
        return check;
    }
    std::string text;
    std::string error;
    SignatureFile file;
    // Parsing runs only on text that was read, and whichever step fails leaves its reason in
    // error.
    if (!ReadSignatureText(check.signaturePath, &text, &error) ||
        !ParseSignatureFile(text, &file, &error)) {
        return Malformed(check, error);
    }
    check.keyId = KeyIdText(file.keyId);
    check.form = file.form;

    // Key ids are not taken to be unique: each key with the signature's id is tried. The pointers
    // refer into keys, which must stay unchanged during the check.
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

    // The first use of the package itself. A package that cannot be had or turned into a message
    // also ends as malformed, with the reason in the text.
    const DigestedPackage* image = package(&error);
    std::vector<uint8_t> message;
    if (image == nullptr || !SignedMessage(*image, file.form, legacyMaxBytes, &message, &error)) {
        return Malformed(check, error);
    }
    // The global signature covers the signature and the trusted comment's bytes.
    std::vector<uint8_t> global(file.signature.begin(), file.signature.end());
    // The order matters, signature first and then comment, since the signer signed them joined
    // that way. A 64-byte signature and a 10-byte comment make a 74-byte message.
    global.insert(global.end(), file.trustedComment.begin(), file.trustedComment.end());

    bool packageHolds = false;
    for (const PublicKey* key : candidates) {
        // Cleared for each key, so that text in error after a false result means the verification
        // could not be done, while an empty one means a plain mismatch and the next key is tried.
        error.clear();
        if (!VerifyEd25519(key->key, message, file.signature, &error)) {
            if (!error.empty()) {
                return Malformed(check, error);
            }
            continue;
        }
        // Remembered across the keys; it later tells a changed comment from a changed package.
        packageHolds = true;
        if (VerifyEd25519(key->key, global, file.globalSignature, &error)) {
            check.state = SignatureState::kGood;
            // Copied only now that the global signature holds, so in other states the caller gets
            // an empty comment.
            check.trustedComment = file.trustedComment;
            check.text = Format("good signature by key %s", check.keyId.c_str());
            return check;
        }
    }
    // No candidate passed both verifications. The text blames the comment if some key matched the
    // package, otherwise the package.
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

}  // namespace

SignatureCheck CheckPackageSignature(const std::string& packagePath,
                                     const std::vector<PublicKey>& keys, uint64_t legacyMaxBytes) {
    // Declared outside the callback because CheckSignature goes on using the plain pointer after
    // the callback returns; a local one would free the image too early.
    std::shared_ptr<const PackageImage> image;
    return CheckSignature(packagePath, keys, legacyMaxBytes, [&](std::string* error) {
        image = ReadForSignature(packagePath, error);
        return image.get();
    });
}

SignatureCheck CheckPackageSignature(const DigestedPackage& image,
                                     const std::vector<PublicKey>& keys, uint64_t legacyMaxBytes) {
    // The path serves only to find the signature file. The callback cannot fail, so it leaves its
    // error argument alone.
    return CheckSignature(image.Path(), keys, legacyMaxBytes,
                          [&image](std::string*) -> const DigestedPackage* { return &image; });
}

}  // namespace qxv
