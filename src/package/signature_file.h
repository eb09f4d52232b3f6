#pragma once
// The two small text files of Ed25519 package signing, as the minisign program writes
// them, read from memory:
//
//   key file   "untrusted comment: ..."             signature file   "untrusted comment: ..."
//              base64("Ed", key id, public key)                      base64(algorithm, key id,
//                                                                           signature)
//                                                                    "trusted comment: ..."
//                                                                    base64(global signature)
//
// A line ends with LF or CR LF. The algorithm is "ED" for a signature over the file's
// BLAKE2b-512 digest (the default form) and "Ed" for one over the file itself (the legacy
// form); the global signature covers the signature and the trusted comment's bytes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qxv {

// Files larger than this are no key or signature file (the longest comments the signing
// program writes fit many times over).
inline constexpr size_t kSignatureFileMaxBytes = 16 * 1024;

using KeyId = std::array<uint8_t, 8>;

// A key id as the signing program shows it (in its key file's comment, for one): the
// id's bytes read as a little-endian number, in uppercase hex without leading zeros.
std::string KeyIdText(const KeyId& id);

struct PublicKey {
    KeyId keyId{};
    std::array<uint8_t, 32> key{};
};

enum class SignatureForm {
    kPrehashed,  // "ED": signs the BLAKE2b-512 digest of the file
    kLegacy,     // "Ed": signs the file itself
};

struct SignatureFile {
    SignatureForm form = SignatureForm::kPrehashed;
    KeyId keyId{};
    std::array<uint8_t, 64> signature{};
    std::string trustedComment;  // the bytes after "trusted comment: ", as they stand
    std::array<uint8_t, 64> globalSignature{};
};

// Parse a key file's or a signature file's text. False with *error saying which line is
// wrong and how.
bool ParsePublicKey(std::string_view text, PublicKey* key, std::string* error);
bool ParseSignatureFile(std::string_view text, SignatureFile* signature, std::string* error);

// Reads a key or signature file of at most kSignatureFileMaxBytes; only a regular file
// is read. False with *error (the system's reason, or what the path names instead).
bool ReadSignatureText(const std::string& path, std::string* text, std::string* error);

}  // namespace qxv
