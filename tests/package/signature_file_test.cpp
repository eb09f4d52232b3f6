// Key and signature files read from their text, and a signature checked from a fixed
// pair written once by the signing program (so the check runs where the program does
// not, on Windows too).

#include "package/signature_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "package/base64.h"
#include "package/package_signature.h"
#include "package/signature_crypto.h"
#include "package/signature_crypto_libraries.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::TempDir;
using test::WriteFile;

// Written by "minisign -G -W", then "minisign -S" over kMessage with the trusted comment
// "file:msg.bin" (prehashed) and with -l and "legacy form" (legacy).
const std::string kPublicKey =
    "untrusted comment: minisign public key E56AFA7CD84475FE\n"
    "RWT+dUTYfPpq5bi6Um+QjsggOAwtzte6d2MWA9YjwC9ltwCYvWLRV9qW\n";
// The second line holds 74 bytes in base64: two for the algorithm, eight for the key id and 64 for
// the signature. The fourth line holds another 64-byte signature, which covers the trusted
// comment.
const std::string kPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RUT+dUTYfPpq5cQBvOGJlR67di8alzR4+myWw6cBaHjgMg9HgyM5DaRSkRNhiVgw+8pyMccGfFUOcc4zXnE2tzwqNGi55"
    "NJKlAs=\n"
    "trusted comment: file:msg.bin\n"
    "JAzX6fP5zklvikBIowyeQ2nsCIy0i9QriFsZqwOFrsd6SbgZXO4pYffWPXNMgMIR1Q+DqQuySbjJ1VF61xBJDA==\n";
const std::string kLegacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWT+dUTYfPpq5aBL/dH5R4IQzpISwdmgyuqBE3ZPGN4lSLRi7onBbUSl3K1p/76gkK2mRmNZncUe7DsMhqkN1XUmxee8c"
    "C9GFAY=\n"
    "trusted comment: legacy form\n"
    "dkn5hMqdVWDsiW8ClFeYWIAq1DI9pRXp3HzBgRNnK2bFw/VlE7D7c+ffqjhu3UX7mgRBEfx9sMta/cals/nUDw==\n";
// Both signatures cover these exact bytes, the line end included, so any edit here makes the fixed
// pair fail.
const std::string kMessage = "QX test package\n";

// Changes the first match only. The text must contain it: otherwise find gives npos and replace
// throws, so a case that no longer alters its input fails instead of passing unnoticed.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(Base64, DecodesOnlyTheCanonicalText) {
    // Canonical means that each byte string has one spelling. One byte leaves four unused bits in
    // the second character: "TQ==" has them zero, while "TR==" sets the lowest and would decode to
    // the same "M". Two bytes leave two such bits, which is why "TWE=" is taken and "TWF=" is not.
    const struct {
        std::string text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"", true, ""},
        {"TWFu", true, "Man"},
        {"TWE=", true, "Ma"},
        {"TQ==", true, "M"},
        {"+/+/", true, "\xfb\xff\xbf"},
        {"TWE", false, ""},       // not a multiple of four
        {"TQ=A", false, ""},      // padding before a character
        {"T===", false, ""},      // three padding characters
        {"TQ==TWFu", false, ""},  // padding inside
        {"TR==", false, ""},      // bits left in the padding
        {"TWF=", false, ""},
        {"TW u", false, ""},  // a character outside the alphabet
        {"TWFu\n", false, ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(DecodeBase64(c.text, &out), c.ok) << c.text;
        // The output is compared only on success; what a refused text leaves in it is not part of
        // the check.
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
        }
    }
}

TEST(SignatureFile, ReadsWhatTheSigningProgramWrites) {
    PublicKey key;
    std::string error;
    ASSERT_TRUE(ParsePublicKey(kPublicKey, &key, &error)) << error;
    EXPECT_EQ(KeyIdText(key.keyId), "E56AFA7CD84475FE");

    // Besides the two forms, the rows cover line ends: a file may lack the last one, and empty
    // lines after the fourth are accepted, whereas text there is refused in the malformed cases
    // below.
    const struct {
        std::string text;
        SignatureForm form;
        std::string comment;
    } cases[] = {
        {kPrehashed, SignatureForm::kPrehashed, "file:msg.bin"},
        {kLegacy, SignatureForm::kLegacy, "legacy form"},
        // CR LF line ends, and no line end after the last line.
        {Replace(Replace(kPrehashed, "\n", "\r\n"), "==\n", "=="), SignatureForm::kPrehashed,
         "file:msg.bin"},
        {kPrehashed + "\n\n", SignatureForm::kPrehashed, "file:msg.bin"},
    };
    for (const auto& c : cases) {
        SignatureFile signature;
        ASSERT_TRUE(ParseSignatureFile(c.text, &signature, &error)) << error << "\n" << c.text;
        EXPECT_EQ(signature.form, c.form);
        EXPECT_EQ(KeyIdText(signature.keyId), "E56AFA7CD84475FE");
        EXPECT_EQ(signature.trustedComment, c.comment);
    }
}

// As the signing program names a key: a little-endian number, no leading zeros.
TEST(SignatureFile, KeyIdIsShownAsTheSigningProgramShowsIt) {
    // The last byte of the id is the most significant: the second id ends in 0x04, so its number
    // begins 043F and is shown as 43FF60A54BD3157, with 15 digits instead of 16.
    const struct {
        KeyId id;
        std::string text;
    } cases[] = {
        {{0xFE, 0x75, 0x44, 0xD8, 0x7C, 0xFA, 0x6A, 0xE5}, "E56AFA7CD84475FE"},
        {{0x57, 0x31, 0xBD, 0x54, 0x0A, 0xF6, 0x3F, 0x04}, "43FF60A54BD3157"},
        {{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"},
        {{}, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyIdText(c.id), c.text);
    }
}

TEST(SignatureFile, RefusesMalformedTextsAndSaysWhy) {
    const std::string lines12 = kPrehashed.substr(0, kPrehashed.find("\ntrusted comment:") + 1);
    const struct {
        std::string text;
        std::string says;
    } cases[] = {
        {"", "has 0 lines, 4 are needed"},
        {lines12, "has 2 lines, 4 are needed"},
        {Replace(kPrehashed, "untrusted comment: ", "comment: "),
         "line 1 does not start with \"untrusted comment: \""},
        {Replace(kPrehashed, "RUT+", "RUT!"), "line 2 is not base64"},
        {Replace(kPrehashed, "RUT", ""), "line 2 is not base64"},
        {Replace(kPrehashed, "RUT+dUTY", ""), "line 2 holds 68 bytes, 74 were expected"},
        {Replace(kPrehashed, "RUT+", "QUT+"), "an algorithm other than Ed25519"},
        {Replace(kPrehashed, "trusted comment: file", "trusted: file"),
         "line 3 does not start with \"trusted comment: \""},
        {Replace(kPrehashed, "JAzX6fP5", ""), "line 4 holds 58 bytes, 64 were expected"},
        {kPrehashed + "more\n", "unexpected text on line 5"},
        {Replace(kPrehashed, "file:", std::string("file\0", 5)), "NUL byte"},
        {std::string(200, '\xff'), "has 1 lines, 4 are needed"},
    };
    for (const auto& c : cases) {
        SignatureFile signature;
        std::string error;
        EXPECT_FALSE(ParseSignatureFile(c.text, &signature, &error)) << c.text;
        // Only a part of the message is compared, enough to show that the refusal came from the
        // intended check and not from an earlier one.
        EXPECT_NE(error.find(c.says), std::string::npos) << error << "\n" << c.text;
    }
    // A key's second line holds 42 bytes: algorithm, key id and a 32-byte key. A signature's lines
    // given as a key are thus caught by their length, and the algorithm mark of a prehashed
    // signature is refused in a key, which takes "Ed" alone.
    const struct {
        std::string text;
        std::string says;
    } keys[] = {
        {kPublicKey.substr(0, kPublicKey.find('\n')), "has 1 lines, 2 are needed"},
        {Replace(kPublicKey, "untrusted comment: ", ""), "line 1 does not start with"},
        {lines12, "line 2 holds 74 bytes, 42 were expected"},
        {Replace(kPublicKey, "RWT+", "RUT+"), "an algorithm other than Ed25519 (\"Ed\")"},
    };
    for (const auto& c : keys) {
        PublicKey key;
        std::string error;
        EXPECT_FALSE(ParsePublicKey(c.text, &key, &error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << error << "\n" << c.text;
    }
}

TEST(SignatureFile, FixedSignaturesCheckInBothForms) {
    TempDir dir;
    PublicKey key;
    std::string error;
    ASSERT_TRUE(ParsePublicKey(kPublicKey, &key, &error)) << error;
    const std::string package = dir.File("msg.bin");
    // The changed message differs in one letter and keeps its length, so the content must be what
    // fails. The last row leaves the message alone and adds a letter to the trusted comment: that
    // too makes the signature bad.
    const struct {
        std::string message;
        std::string signature;
        SignatureState state;
    } cases[] = {
        {kMessage, kPrehashed, SignatureState::kGood},
        {kMessage, kLegacy, SignatureState::kGood},
        {"QX test packagf\n", kPrehashed, SignatureState::kBad},
        {"QX test packagf\n", kLegacy, SignatureState::kBad},
        {kMessage, Replace(kLegacy, "legacy form", "legacy forms"), SignatureState::kBad},
    };
    for (const auto& c : cases) {
        // Both files are written anew for each row, because the check finds the signature by the
        // path derived from the package's.
        WriteFile(package, Bytes(c.message));
        WriteFile(SignaturePathOf(package), Bytes(c.signature));
        const SignatureCheck check = CheckPackageSignature(package, {key});
        EXPECT_EQ(check.state, c.state) << check.text;
        // The id is reported for bad signatures as well, since the key is looked up by it before
        // anything is verified.
        EXPECT_EQ(check.keyId, "E56AFA7CD84475FE");
    }
}

// What the crypto library cannot take (a message longer than it holds, a public key that
// would make it end the process) is refused before it reaches the library.
TEST(SignatureFile, InputsTheLibraryCannotTakeAreRefusedNotPassedOn) {
    PublicKey key;
    std::string error;
    ASSERT_TRUE(ParsePublicKey(kPublicKey, &key, &error)) << error;
    std::array<uint8_t, 32> smallY{};  // y's upper 63 bits zero, x's sign bit set or not
    smallY[0] = 0x42;
    std::array<uint8_t, 32> smallYSign = smallY;
    smallYSign[31] = 0x80;
    // Each row spoils one input and leaves the other usable: a real key with a message one byte
    // too long, then two unusable keys with a short message.
    const struct {
        std::array<uint8_t, 32> key;
        size_t messageSize;
        std::string says;
    } cases[] = {
        {key.key, kEd25519MaxMessageBytes + 1, "more than the 64000 the library takes"},
        {smallY, 4, "not a usable Ed25519 public key"},
        {smallYSign, 4, "not a usable Ed25519 public key"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> message(c.messageSize, 0x5a);
        // Clearing the text keeps a message of the previous row from satisfying the search below.
        error.clear();
        EXPECT_FALSE(VerifyEd25519(c.key, message, {}, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // The counterpart to the refusals: a real key passes the same test, so it does not simply
    // refuse everything.
    EXPECT_TRUE(UsableEd25519Key(key.key, &error));
}

// Packs up to three bytes into 24 bits and writes them as four characters of six bits. Missing
// bytes count as zero and their characters become '=', so the single byte "M" gives "TQ==". The
// unused bits are therefore zero, which DecodeBase64 insists on.
std::string EncodeBase64(const std::vector<uint8_t>& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = (uint32_t{bytes[i]} << 16) |
                           (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t{bytes[i + 2]} : 0);
        text += kAlphabet[(n >> 18) & 63];
        text += kAlphabet[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return text;
}

// S + L verifies as S does in a library that does not look (libgcrypt takes it); the
// tool refuses it before any library sees it, as the signing program does.
TEST(SignatureFile, SignatureWhoseSIsNotBelowTheGroupOrderIsRefused) {
    PublicKey key;
    SignatureFile file;
    std::string error;
    ASSERT_TRUE(ParsePublicKey(kPublicKey, &key, &error)) << error;
    // The legacy signature is used because it covers the message itself, so the message can be
    // handed to the verify functions directly, without hashing it first.
    ASSERT_TRUE(ParseSignatureFile(kLegacy, &file, &error)) << error;
    const std::vector<uint8_t> message = Bytes(kMessage);
    // The group order L of Ed25519, lowest byte first, in the same byte order as S in the second
    // half of a signature.
    const std::array<uint8_t, 32> order = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                           0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                           0,    0,    0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    0,    0,    0,    0x10};
    std::array<uint8_t, 64> plusOrder = file.signature;
    unsigned carry = 0;
    // Adds L to S byte by byte. Each sum is at most 255 + 255 + 1 = 511, so the carry is 0 or 1. S
    // is below L and L is below 2^253, so the sum stays below 2^254 and nothing is carried out of
    // the last byte.
    for (size_t i = 0; i < 32; ++i) {
        carry += unsigned{plusOrder[32 + i]} + order[i];
        plusOrder[32 + i] = static_cast<uint8_t>(carry);
        carry >>= 8;
    }

    // The unchanged signature must pass everywhere first; after that, the altered S is the one
    // difference that can explain a refusal.
    EXPECT_TRUE(VerifyEd25519(key.key, message, file.signature, &error)) << error;
    EXPECT_TRUE(GcryptVerifyEd25519(key.key, message, file.signature, &error)) << error;
#ifndef _WIN32
    EXPECT_TRUE(NettleVerifyEd25519(key.key, message, file.signature));
#endif
    EXPECT_TRUE(GcryptVerifyEd25519(key.key, message, plusOrder, &error))
        << "the library checks S itself now; the test no longer shows why the tool must";
    // Emptied so that the text searched for must come from the next call.
    error.clear();
    EXPECT_FALSE(VerifyEd25519(key.key, message, plusOrder, &error));
    EXPECT_NE(error.find("not in canonical form"), std::string::npos) << error;

    // The first half stays zero because the bound concerns S alone. The values sit right at the
    // limit: L itself is out and L - 1 is in.
    std::array<uint8_t, 64> edge{};
    std::copy(order.begin(), order.end(), edge.begin() + 32);
    EXPECT_FALSE(CanonicalEd25519S(edge));  // S = L
    // The lowest byte of L is 0xed, so taking one from it needs no borrow.
    edge[32] -= 1;
    EXPECT_TRUE(CanonicalEd25519S(edge));  // S = L - 1
    // The lowest byte is still below that of L, but the highest is far above it: the comparison
    // has to be decided by the most significant byte that differs.
    edge[63] = 0xff;
    EXPECT_FALSE(CanonicalEd25519S(edge));

    // The whole check: the file with S + L in place of S is refused as unusable.
    TempDir dir;
    const std::string package = (dir.path() / "fw.pkg").string();
    WriteFile(package, message);
    std::vector<uint8_t> line = {'E', 'd'};
    line.insert(line.end(), file.keyId.begin(), file.keyId.end());
    line.insert(line.end(), plusOrder.begin(), plusOrder.end());
    // Splits the text at its line ends and leaves them out, so they are added again when the file
    // is put together. Text after the last line end would be dropped, which the count of four
    // below guards against.
    const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t end; (end = kLegacy.find('\n', start)) != std::string::npos; start = end + 1) {
            out.push_back(kLegacy.substr(start, end - start));
        }
        return out;
    }();
    ASSERT_EQ(lines.size(), 4u);
    const std::string tampered =
        lines[0] + "\n" + EncodeBase64(line) + "\n" + lines[2] + "\n" + lines[3] + "\n";
    WriteFile(SignaturePathOf(package), Bytes(tampered));
    const SignatureCheck check = CheckPackageSignature(package, {key});
    // The state is kMalformed and not kBad: an S out of range makes the signature unusable, which
    // is a different answer from a package that does not match.
    EXPECT_EQ(check.state, SignatureState::kMalformed) << check.text;
    EXPECT_NE(check.text.find("not in canonical form"), std::string::npos) << check.text;
}

}  // namespace
}  // namespace qxv
