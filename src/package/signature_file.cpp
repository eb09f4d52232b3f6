/*
 * Loads the text of a key or signature file and takes it apart into fixed-size fields.
 * ReadSignatureText bounds and reads the file; the two parsers then split the text into lines,
 * check their count and prefixes, decode the base64 and copy the fields out by offset. Only the
 * form is judged here: no signature is verified and no key id is compared. The lines are views
 * into the caller's text, which must stay alive during a parse.
 */
#include "package/signature_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "package/base64.h"
#include "package/package_file.h"

namespace qxv {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The file's lines without their LF or CR LF; a last line without a line end counts.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // Without a line end, end is npos and substr takes all that is left. "a\n" gives one line,
        // not a second empty one, because the loop stops once the rest is empty; "a\n\nb" gives
        // three.
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// Checks the line count and the lines past the wanted ones (only empty ones may follow).
bool CheckLines(const std::vector<std::string_view>& lines, size_t wanted, const char* what,
                std::string* error) {
    // The parsers run this check first in their || chains, which is what keeps their later
    // lines[i] within range.
    if (lines.size() < wanted) {
        *error = Format("%s has %zu lines, %zu are needed", what, lines.size(), wanted);
        return false;
    }
    for (size_t i = wanted; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            *error = Format("unexpected text on line %zu, after the last field", i + 1);
            return false;
        }
    }
    return true;
}

bool CheckPrefix(std::string_view line, std::string_view prefix, size_t number,
                 std::string* error) {
    // substr clamps to the line's length, so a line shorter than the prefix simply compares
    // unequal.
    if (line.substr(0, prefix.size()) != prefix) {
        *error = Format("line %zu does not start with \"%.*s\"", number,
                        static_cast<int>(prefix.size()), prefix.data());
        return false;
    }
    return true;
}

// The base64 field on line number, which must decode to exactly size bytes.
bool DecodeField(std::string_view line, size_t number, size_t size, std::vector<uint8_t>* out,
                 std::string* error) {
    if (!DecodeBase64(line, out)) {
        *error = Format("line %zu is not base64", number);
        return false;
    }
    // The exact size is what keeps the callers' fixed offsets and copies inside the field.
    if (out->size() != size) {
        *error = Format("line %zu holds %zu bytes, %zu were expected", number, out->size(), size);
        return false;
    }
    return true;
}

}  // namespace

std::string KeyIdText(const KeyId& id) {
    unsigned long long value = 0;
    // Goes from the last byte to the first, so the first ends up lowest: bytes 01 02 followed by
    // zeros give 0x201, shown as "201".
    for (size_t i = id.size(); i-- > 0;) {
        value = (value << 8) | id[i];
    }
    return Format("%llX", value);
}

bool ParsePublicKey(std::string_view text, PublicKey* key, std::string* error) {
    // A string_view treats NUL as an ordinary byte, so it has to be looked for explicitly.
    if (text.find('\0') != std::string_view::npos) {
        *error = "a NUL byte in a text file";
        return false;
    }
    const std::vector<std::string_view> lines = Lines(text);
    std::vector<uint8_t> field;
    if (!CheckLines(lines, 2, "a key file", error) ||
        !CheckPrefix(lines[0], kUntrustedPrefix, 1, error) ||
        !DecodeField(lines[1], 2, 2 + key->keyId.size() + key->key.size(), &field, error)) {
        return false;
    }
    if (field[0] != 'E' || field[1] != 'd') {
        *error = "line 2 names an algorithm other than Ed25519 (\"Ed\")";
        return false;
    }
    // The key is written only after every check has passed, so a failed parse leaves it unchanged.
    std::copy_n(field.begin() + 2, key->keyId.size(), key->keyId.begin());
    std::copy_n(field.begin() + 2 + key->keyId.size(), key->key.size(), key->key.begin());
    return true;
}

bool ParseSignatureFile(std::string_view text, SignatureFile* signature, std::string* error) {
    if (text.find('\0') != std::string_view::npos) {
        *error = "a NUL byte in a text file";
        return false;
    }
    const std::vector<std::string_view> lines = Lines(text);
    std::vector<uint8_t> field;
    if (!CheckLines(lines, 4, "a signature file", error) ||
        !CheckPrefix(lines[0], kUntrustedPrefix, 1, error) ||
        !DecodeField(lines[1], 2, 2 + signature->keyId.size() + signature->signature.size(), &field,
                     error)) {
        return false;
    }
    // Unlike a key file, which must say "Ed", a signature file may carry either mark, and the mark
    // decides what the signature is taken to cover.
    if (field[0] == 'E' && field[1] == 'D') {
        signature->form = SignatureForm::kPrehashed;
    } else if (field[0] == 'E' && field[1] == 'd') {
        signature->form = SignatureForm::kLegacy;
    } else {
        *error = "line 2 names an algorithm other than Ed25519 (\"ED\" or \"Ed\")";
        return false;
    }
    std::copy_n(field.begin() + 2, signature->keyId.size(), signature->keyId.begin());
    std::copy_n(field.begin() + 2 + signature->keyId.size(), signature->signature.size(),
                signature->signature.begin());
    if (!CheckPrefix(lines[2], kTrustedPrefix, 3, error) ||
        !DecodeField(lines[3], 4, signature->globalSignature.size(), &field, error)) {
        return false;
    }
    signature->trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
    std::copy(field.begin(), field.end(), signature->globalSignature.begin());
    return true;
}

bool ReadSignatureText(const std::string& path, std::string* text, std::string* error) {
    PackageFile file;
    if (!file.Open(path)) {
        *error = file.Kind() != nullptr
                     ? std::string("it is ") + file.Kind()->english + ", not a regular file"
                     : file.Error();
        return false;
    }
    // Checked before the buffer is allocated, so the file's size cannot force a large allocation.
    // Exactly 16384 bytes is still accepted.
    if (file.Size() > kSignatureFileMaxBytes) {
        *error = Format("it holds %llu bytes, more than a key or signature file (%zu at most)",
                        static_cast<unsigned long long>(file.Size()), kSignatureFileMaxBytes);
        return false;
    }
    text->assign(static_cast<size_t>(file.Size()), '\0');
    // A short count is refused just like a read error, so zero bytes left over from the assign
    // never reach a parser as text.
    if (file.ReadAt(0, text->data(), text->size()) != static_cast<int64_t>(text->size())) {
        *error = "it could not be read whole";
        return false;
    }
    return true;
}

}  // namespace qxv
