#pragma once
// A package's signature: the file PACKAGE.minisig beside it, checked against public keys.

#include <cstdint>
#include <string>
#include <vector>

#include "package/signature_crypto.h"
#include "package/signature_file.h"

namespace qxv {

class DigestedPackage;

enum class SignatureState {
    kGood,        // signed by one of the keys; package and trusted comment unchanged
    kUnsigned,    // no signature file beside the package
    kBad,         // signed by one of the keys, but the package or the comment was changed
    kUnknownKey,  // signed by a key that is none of the keys
    kMalformed,   // a signature file that cannot be read or used
};

// The state's word for scripts and records: "good", "unsigned", "bad", "unknown_key",
// "malformed".
const char* SignatureStateName(SignatureState state);

struct SignatureCheck {
    SignatureState state = SignatureState::kUnsigned;
    std::string signaturePath;  // where the signature was looked for
    // The signature's key id (KeyIdText) and form; the id is empty when the state is
    // kUnsigned or kMalformed.
    std::string keyId;
    SignatureForm form = SignatureForm::kPrehashed;
    // The trusted comment's bytes as signed, set only when the state is kGood (otherwise
    // nothing vouches for them). Outside text: escape it before showing it.
    std::string trustedComment;
    // One English sentence on the state, e.g. "good signature by key 0123456789ABCDEF".
    std::string text;
};

// A legacy signature covers the file itself, which the verification takes in one piece,
// and the crypto library takes no more than this; larger packages signed in that form
// are refused as unusable, with the advice to sign them in the default form (checked in
// blocks at any size).
inline constexpr uint64_t kLegacySignatureMaxBytes = kEd25519MaxMessageBytes;

// The signature file of a package: its path with ".minisig" added.
std::string SignaturePathOf(const std::string& packagePath);

// Checks the package's signature against keys (the signature's key id picks the key),
// then the global signature over the trusted comment. legacyMaxBytes can only lower
// kLegacySignatureMaxBytes.
SignatureCheck CheckPackageSignature(const std::string& packagePath,
                                     const std::vector<PublicKey>& keys,
                                     uint64_t legacyMaxBytes = kLegacySignatureMaxBytes);

// The same for a package read with its digests, an image or a streamed package (its
// signature file beside Path()): judged on its digest and held bytes, never on the file
// again.
SignatureCheck CheckPackageSignature(const DigestedPackage& image,
                                     const std::vector<PublicKey>& keys,
                                     uint64_t legacyMaxBytes = kLegacySignatureMaxBytes);

}  // namespace qxv
