// Signatures and keys made by the real minisign program, checked by the tool: a table of
// good and spoilt signatures in both forms over a package of each family, and the
// trusted-keys policy built on it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/base64.h"
#include "package/package_builder.h"
#include "package/package_signature.h"
#include "package/package_trust.h"
#include "package/streamed_package.h"
#include "signing_tool.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::ReadFile;
using test::SignFile;
using test::SigningKey;
using test::TempDir;
using test::WriteFile;

// Fills a buffer with a repeatable pattern: seed 1 gives 1, 30, 59 and so on, modulo 256. As 29 is
// odd, a value comes back only after 256 bytes, and different seeds give different contents for
// the packages' parts.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(seed + i * 29);
    }
    return v;
}

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Encodes groups of three bytes. A group of n bytes yields n + 1 characters and is filled up with
// '=': one byte gives two characters and "==". The bits of missing bytes are zero, as the
// canonical form demands.
std::string EncodeBase64(const std::vector<uint8_t>& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t bits = 0;
        for (size_t j = 0; j < 3; ++j) {
            bits = (bits << 8) | (j < n ? bytes[i + j] : 0);
        }
        for (size_t j = 0; j < 4; ++j) {
            out += j <= n ? kAlphabet[(bits >> (18 - 6 * j)) & 63] : '=';
        }
    }
    return out;
}

// A key file of the signing program's layout holding keyIdOf's key id and keyOf's key.
void WriteMixedKeyFile(const std::string& path, const std::string& keyIdOf,
                       const std::string& keyOf) {
    // Takes the text between the first and second line end, which is the base64 line of a key
    // file, and decodes it. The check is an EXPECT because a lambda that returns a value cannot
    // hold an ASSERT.
    auto field = [](const std::string& file) {
        const std::string text = Text(file);
        const size_t start = text.find('\n') + 1;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(DecodeBase64(text.substr(start, text.find('\n', start) - start), &bytes));
        return bytes;
    };
    // Starts from all 42 bytes of one key and overwrites bytes 2 to 9, the key id, with those of
    // the other; the algorithm mark in front and the key behind stay.
    std::vector<uint8_t> mixed = field(keyOf);
    const std::vector<uint8_t> idSource = field(keyIdOf);
    std::copy(idSource.begin() + 2, idSource.begin() + 10, mixed.begin() + 2);
    WriteText(path, "untrusted comment: mixed key\n" + EncodeBase64(mixed) + "\n");
}

class SignatureInterop : public testing::Test {
  protected:
    // Makes two new key pairs for each test. An assertion that fails here keeps the test body from
    // running. The ids must differ because a key is picked by its id: with equal ones, the
    // unknown-key cases would find a key.
    void SetUp() override {
        signer_ = test::MakeSigningKey(dir_.path().string(), "signer");
        other_ = test::MakeSigningKey(dir_.path().string(), "other");
        ASSERT_FALSE(signer_.keyId.empty());
        ASSERT_FALSE(other_.keyId.empty());
        ASSERT_NE(signer_.keyId, other_.keyId);
    }

    // The check of the package streamed from its open file, as the check command makes
    // it: the same state and text as the check of the package read whole.
    void ExpectStreamedCheckAlike(const std::string& package, const std::vector<PublicKey>& keys,
                                  const SignatureCheck& whole, uint64_t limit = 0) {
        // The file is held by a shared pointer that is handed to the streamed package along with
        // the path, which is needed to find the signature beside it.
        auto file = std::make_shared<PackageFile>();
        ASSERT_TRUE(file->Open(package)) << file->Error();
        const auto streamed = StreamedPackage::Read(file, package, false);
        ASSERT_NE(streamed, nullptr);
        // A limit of 0 stands for the default, which is reached by leaving the argument out;
        // passing the 0 on would set a limit of no bytes.
        const SignatureCheck check = limit == 0 ? CheckPackageSignature(*streamed, keys)
                                                : CheckPackageSignature(*streamed, keys, limit);
        EXPECT_EQ(check.state, whole.state) << check.text;
        // The texts must be equal, not just similar, so a message added to one way of checking has
        // to be added to the other.
        EXPECT_EQ(check.text, whole.text);
        EXPECT_EQ(check.keyId, whole.keyId);
        EXPECT_EQ(check.trustedComment, whole.trustedComment);
    }
    // Loads the named files with no folders. An empty list is no error and gives no keys, which
    // the case without any key relies on.
    std::vector<PublicKey> Keys(const std::vector<std::string>& files) {
        std::vector<PublicKey> keys;
        size_t found = 0;
        std::string error;
        EXPECT_TRUE(LoadTrustedKeys({files, {}}, &keys, &found, &error)) << error;
        return keys;
    }

    // A package of each family.
    struct Family {
        const char* name;
        std::vector<uint8_t> package;
    };
    // The master package has a daemon program and two modules, the slave package a single image,
    // so both layouts are signed and streamed.
    std::vector<Family> Families() const {
        return {{"master",
                 BuildMasterPackage("KA842", 0, Bytes(700, 1),
                                    {{"boot", 0, Bytes(3000, 2)}, {"app", 0x20, Bytes(9000, 3)}})},
                {"slave", BuildSlavePackage("KC6E9", 230400, Bytes(20000, 4))}};
    }

    TempDir dir_;
    SigningKey signer_;
    SigningKey other_;
};

TEST_F(SignatureInterop, TableOfSignaturesInBothFormsForBothFamilies) {
    const std::string package = dir_.File("fw.pkg");
    const std::string signature = SignaturePathOf(package);
    // The tab inside must survive signing and parsing, since the good cases compare the whole
    // comment.
    const std::string comment = "release 4.1.5\tline 3";
    struct Case {
        const char* name;
        std::function<void(bool legacy)> prepare;  // after the package is written
        std::vector<std::string> keyFiles;
        SignatureState state;
        std::string keyId;  // expected key id; empty: none
        std::string says;
    };
    const std::string wrongId = dir_.File("wrong-id.pub");
    const std::string wrongKey = dir_.File("wrong-key.pub");
    // The two mixed files separate looking up a key from using it. The signer's key under the
    // other id is not found, so the signature counts as made by an unknown key. The other key
    // under the signer's id is found and then fails to verify, so the signature is bad.
    WriteMixedKeyFile(wrongId, other_.publicKeyFile, signer_.publicKeyFile);
    WriteMixedKeyFile(wrongKey, signer_.publicKeyFile, other_.publicKeyFile);
    // The assertion leaves only this lambda. If signing fails, the case goes on and its other
    // expectations fail too.
    auto sign = [&](bool legacy) { ASSERT_TRUE(SignFile(signer_, package, comment, legacy)); };
    const Case cases[] = {
        {"good",
         sign,
         {signer_.publicKeyFile},
         SignatureState::kGood,
         signer_.keyId,
         "good signature by key " + signer_.keyId},
        {"good, among other keys",
         sign,
         {other_.publicKeyFile, signer_.publicKeyFile},
         SignatureState::kGood,
         signer_.keyId,
         "good signature"},
        {"package changed by one byte",
         [&](bool legacy) {
             // The package is signed first and changed afterwards. Flipping one bit in the middle
             // keeps the length, so nothing but the signature can notice.
             sign(legacy);
             std::vector<uint8_t> bytes = ReadFile(package);
             bytes[bytes.size() / 2] ^= 0x01;
             WriteFile(package, bytes);
         },
         {signer_.publicKeyFile},
         SignatureState::kBad,
         signer_.keyId,
         "the package does not match its signature"},
        {"signature of another file",
         [&](bool legacy) {
             WriteFile(dir_.File("other.pkg"), Bytes(5000, 9));
             // The last argument places the signature of the other file where the one for this
             // package is expected. It is a sound signature by a trusted key, just over different
             // bytes.
             ASSERT_TRUE(SignFile(signer_, dir_.File("other.pkg"), comment, legacy, signature));
         },
         {signer_.publicKeyFile},
         SignatureState::kBad,
         signer_.keyId,
         "the package does not match its signature"},
        {"trusted comment changed",
         [&](bool legacy) {
             sign(legacy);
             std::string text = Text(signature);
             // The new text has the same length and the package is untouched, so this reaches the
             // separate signature over the comment, which has its own message.
             text.replace(text.find("4.1.5"), 5, "4.1.6");
             WriteText(signature, text);
         },
         {signer_.publicKeyFile},
         SignatureState::kBad,
         signer_.keyId,
         "the trusted comment does not match its signature"},
        {"key of another signer",
         [&](bool legacy) { ASSERT_TRUE(SignFile(other_, package, comment, legacy)); },
         {signer_.publicKeyFile},
         SignatureState::kUnknownKey,
         other_.keyId,
         "signed with key " + other_.keyId + ", which is none of the 1 trusted keys"},
        {"no key at all",
         sign,
         {},
         SignatureState::kUnknownKey,
         signer_.keyId,
         "no trusted key is set up to check it"},
        {"key file with a wrong key id",
         sign,
         {wrongId},
         SignatureState::kUnknownKey,
         signer_.keyId,
         "none of the 1 trusted keys"},
        {"key file with the signer's key id and another key",
         sign,
         {wrongKey},
         SignatureState::kBad,
         signer_.keyId,
         "the package does not match its signature"},
        {"truncated signature file",
         [&](bool legacy) {
             sign(legacy);
             const std::string text = Text(signature);
             // Half of the text cannot hold all four lines' data, so the file is refused before a
             // key id is reported.
             WriteText(signature, text.substr(0, text.size() / 2));
         },
         {signer_.publicKeyFile},
         SignatureState::kMalformed,
         "",
         "unusable signature file"},
        {"garbage signature file",
         [&](bool) { WriteFile(signature, Bytes(300, 7)); },
         {signer_.publicKeyFile},
         SignatureState::kMalformed,
         "",
         "unusable signature file"},
        {"signature file is a folder",
         [&](bool) { std::filesystem::create_directory(signature); },
         {signer_.publicKeyFile},
         SignatureState::kMalformed,
         "",
         "a directory"},
        {"no signature",
         [](bool) {},
         {signer_.publicKeyFile},
         SignatureState::kUnsigned,
         "",
         "no signature: " + signature + " does not exist"},
    };
    // Each case runs for both families and both forms, with the form passed to its prepare step.
    for (const Family& family : Families()) {
        for (const bool legacy : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(family.name) + (legacy ? ", legacy: " : ", prehashed: ") +
                             c.name);
                // The previous case may have left a file or a folder at this path, and remove_all
                // takes either. Without it the case that has no signature would find the old one.
                std::filesystem::remove_all(signature);
                WriteFile(package, family.package);
                // The package has to be in place before this step, which signs it or changes it.
                c.prepare(legacy);
                const SignatureCheck check = CheckPackageSignature(package, Keys(c.keyFiles));
                // Runs on the same files as the check above, before the next case replaces them.
                ExpectStreamedCheckAlike(package, Keys(c.keyFiles), check);
                EXPECT_EQ(check.state, c.state) << check.text;
                EXPECT_EQ(check.keyId, c.keyId);
                EXPECT_NE(check.text.find(c.says), std::string::npos) << check.text;
                // The comment is handed out only with a good signature. In the other states it is
                // empty, even where the file holds a readable one, because nothing vouches for it.
                EXPECT_EQ(check.trustedComment, c.state == SignatureState::kGood ? comment : "");
                // Without a key id no signature was read, so there is no form to compare.
                if (!c.keyId.empty()) {
                    EXPECT_EQ(check.form,
                              legacy ? SignatureForm::kLegacy : SignatureForm::kPrehashed);
                }
            }
        }
    }
}

// The legacy form signs the package itself, which the crypto library takes in one piece
// of limited size: beyond the limit the signature is refused as unusable, with advice,
// and never handed to the library (which would end the process); the default form has
// no such limit.
TEST_F(SignatureInterop, LegacyFormIsCheckedUpToItsLimit) {
    const std::string package = dir_.File("fw.pkg");
    const std::vector<PublicKey> keys = Keys({signer_.publicKeyFile});
    // The rows vary size, limit and form separately. The same size and limit that refuse a legacy
    // signature accept a prehashed one, and a limit of UINT64_MAX does not lift the library's own
    // bound: a caller can lower the limit but not raise it past that.
    const struct {
        size_t image;
        uint64_t limit;  // 0: the default
        bool legacy;
        SignatureState state;
    } cases[] = {
        {50000, 0, true, SignatureState::kGood},
        {50000, 50000, true, SignatureState::kMalformed},  // the package's header makes it longer
        {50000, 50000, false, SignatureState::kGood},
        {kLegacySignatureMaxBytes + 1, 0, true, SignatureState::kMalformed},
        {kLegacySignatureMaxBytes + 1, UINT64_MAX, true, SignatureState::kMalformed},
        {1 << 20, 0, false, SignatureState::kGood},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.image) + (c.legacy ? " legacy" : " prehashed"));
        WriteFile(package, BuildSlavePackage("KC6E9", 0, Bytes(c.image, 5)));
        // Signing itself succeeds for the oversized packages too; the limit concerns the check
        // alone.
        ASSERT_TRUE(SignFile(signer_, package, "big", c.legacy));
        const SignatureCheck check = c.limit == 0 ? CheckPackageSignature(package, keys)
                                                  : CheckPackageSignature(package, keys, c.limit);
        ExpectStreamedCheckAlike(package, keys, check, c.limit);
        EXPECT_EQ(check.state, c.state) << check.text;
        // A refused signature reports no key id, although its file is well formed and names one.
        EXPECT_EQ(check.keyId.empty(), c.state == SignatureState::kMalformed);
        if (c.state == SignatureState::kMalformed) {
            // The message must tell the user what to do, as the package itself is fine and signing
            // it again in the other form is enough.
            EXPECT_NE(check.text.find("sign it in the default (prehashed) form, without -l"),
                      std::string::npos)
                << check.text;
        }
    }
}

// Goes through the policy's three outcomes. With no keys configured, or none found, any package is
// accepted and nothing is enforced. With keys, a good signature by one of them is required. If a
// configured key or folder is there but cannot be used, every package is refused, because ignoring
// it would quietly weaken or switch off the check.
TEST_F(SignatureInterop, TrustedKeysDecideOnlyOnceThereAreAny) {
    const std::string package = dir_.File("fw.pkg");
    WriteFile(package, BuildSlavePackage("KC6E9", 0, Bytes(4000, 6)));
    const std::string folder = dir_.File("trusted");
    const std::string emptyFolder = dir_.File("empty");
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(emptyFolder);
    std::filesystem::copy_file(signer_.publicKeyFile, folder + "/signer.pub");
    // Files that are no *.pub are not keys.
    WriteText(dir_.File("empty/notes.txt"), "not a key");
    // The folder now holds a text file and a secret key, and still counts as having no keys: the
    // file name decides, not the content.
    std::filesystem::copy_file(signer_.secretKeyFile, emptyFolder + "/signer.key");

    // A key file as the signing program writes it, with a key that libgcrypt cannot take.
    const std::string madeUpFolder = dir_.File("made-up");
    std::filesystem::create_directory(madeUpFolder);
    // Two algorithm bytes and eight of key id, then zeros up to the 42 bytes of a key file. Index
    // 10 is the first byte of the key itself. The layout is correct, so the refusal has to come
    // from looking at the key.
    std::vector<uint8_t> madeUp = {'E', 'd', 1, 2, 3, 4, 5, 6, 7, 8};
    madeUp.resize(42, 0);
    madeUp[10] = 0x42;
    WriteText(madeUpFolder + "/made-up.pub",
              "untrusted comment: made up\n" + EncodeBase64(madeUp) + "\n");

    const std::string brokenFolder = dir_.File("broken");
    std::filesystem::create_directory(brokenFolder);
    // The signer's good key lies beside the broken one, so the signature could be verified; the
    // refusal shows that one unusable file is enough to stop the whole set.
    std::filesystem::copy_file(signer_.publicKeyFile, brokenFolder + "/a.pub");
    WriteText(brokenFolder + "/b.pub", "untrusted comment: cut\n");

    // Locations that are there but unusable: a link to nothing, a link to a folder that
    // is gone on the way, a link that loops, a path through a file.
    const std::string dangling = dir_.File("dangling");
    // The target does not exist, and creating the link does not require it to. A link to nothing
    // must differ from a missing folder: somebody set it up, so it counts as keys that cannot be
    // read.
    std::filesystem::create_symlink(dir_.File("gone"), dangling);
    const std::string loop = dir_.File("loop");
    // The link points at itself, so following it ends in an error rather than in a missing file.
    std::filesystem::create_symlink(loop, loop);

    enum Signing { kUnsigned, kBySigner, kByOther };
    // Each settings value lists the named key files first and the folders second. A missing folder
    // is harmless, as is one under a missing parent, but a missing named file is an error, since
    // naming it says that it must be there.
    const struct {
        const char* name;
        TrustSettings settings;
        Signing signing;
        bool enforced;
        bool accepted;
        std::string says;  // in the reason
    } cases[] = {
        {"no folder, unsigned", {{}, {dir_.File("missing")}}, kUnsigned, false, true, ""},
        {"empty folder, other signer", {{}, {emptyFolder}}, kByOther, false, true, ""},
        {"folder key, good", {{}, {emptyFolder, folder}}, kBySigner, true, true, ""},
        {"folder key, unsigned",
         {{}, {folder}},
         kUnsigned,
         true,
         false,
         "no good signature by a trusted key: no signature"},
        {"folder key, other signer",
         {{}, {folder}},
         kByOther,
         true,
         false,
         "none of the 1 trusted keys"},
        {"named key, good", {{signer_.publicKeyFile}, {emptyFolder}}, kBySigner, true, true, ""},
        {"named key, other signer",
         {{signer_.publicKeyFile}, {}},
         kByOther,
         true,
         false,
         "signed with key " + other_.keyId},
        {"named key missing",
         {{dir_.File("nope.pub")}, {folder}},
         kBySigner,
         true,
         false,
         "trusted key file " + dir_.File("nope.pub") + " cannot be used"},
        {"a broken key among good ones",
         {{}, {brokenFolder}},
         kBySigner,
         true,
         false,
         "trusted key file " + brokenFolder + "/b.pub cannot be used: a key file has 1 lines"},
        {"a key libgcrypt cannot take",
         {{}, {madeUpFolder}},
         kBySigner,
         true,
         false,
         "made-up.pub cannot be used: not a usable Ed25519 public key"},
        {"a folder that is a file",
         {{}, {signer_.publicKeyFile}},
         kBySigner,
         true,
         false,
         "trusted-keys folder " + signer_.publicKeyFile + " cannot be read"},
        {"a folder that is a dangling link",
         {{}, {dangling}},
         kUnsigned,
         true,
         false,
         "trusted-keys folder " + dangling + " cannot be read: a symbolic link"},
        {"a folder under a dangling link",
         {{}, {dangling + "/trusted-keys"}},
         kBySigner,
         true,
         false,
         "a symbolic link on the way to it leads nowhere"},
        {"a folder that is a link loop", {{}, {loop}}, kUnsigned, true, false, "cannot be read"},
        {"a folder under a file",
         {{}, {signer_.publicKeyFile + "/keys"}},
         kBySigner,
         true,
         false,
         "cannot be read"},
        {"a folder under a folder that does not exist",
         {{}, {dir_.File("missing/trusted-keys")}},
         kUnsigned,
         false,
         true,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise an unsigned case would find the signature left by the case before it. Removing
        // a file that is not there is no error.
        std::filesystem::remove(SignaturePathOf(package));
        if (c.signing != kUnsigned) {
            ASSERT_TRUE(SignFile(c.signing == kBySigner ? signer_ : other_, package, "c"));
        }
        // The settings are read from disk at each call, so the folders and links above must stay
        // unchanged throughout the loop.
        const TrustDecision decision = DecidePackageTrust(package, c.settings);
        EXPECT_EQ(decision.enforced, c.enforced);
        EXPECT_EQ(decision.accepted, c.accepted) << decision.reason;
        // A reason is given exactly when the package is refused.
        EXPECT_EQ(decision.reason.empty(), c.accepted);
        // An empty expected text is found in any string, so for the accepted cases this line
        // checks nothing and the one above does the work.
        EXPECT_NE(decision.reason.find(c.says), std::string::npos) << decision.reason;
        // The signature is described whatever the policy.
        EXPECT_EQ(decision.signature.keyId, c.signing == kUnsigned   ? ""
                                            : c.signing == kBySigner ? signer_.keyId
                                                                     : other_.keyId);
    }
}

}  // namespace
}  // namespace qxv
