// check of signed packages: the signer named, the trusted comment shown escaped, and the
// trusted keys (named or in the folder QXV_TRUSTED_KEYS_DIR names) deciding the exit code.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "package/package_builder.h"
#include "signing_tool.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::RunCli;
using test::ScopedEnv;
using test::SignFile;
using test::SigningKey;
using test::TempDir;
using test::WriteFile;

// These tests sign packages with freshly made keys and check how the tool reports and enforces
// trust, in its exit code, its text and its JSON. A package is built and written, then signed into
// a .minisig file beside it, and the tool runs with keys from --trust, from the folder in
// QXV_TRUSTED_KEYS_DIR, or from both. Signing has to follow writing, because a later change to the
// package is exactly what the tampering cases rely on. Bytes gives repeatable contents, so another
// seed means another package of the same size.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(seed + i * 17);
    }
    return v;
}

// Returns the first line that begins with a brace, so text before the JSON does no harm: in
// "a\n{}\n" the search finds index 1 and start is 2. Without a closing newline the rest of the
// output is taken. If no line begins with a brace, npos + 1 wraps to 0, and parsing the first line
// throws, which fails the test.
nlohmann::json JsonLineOf(const std::string& output) {
    const size_t start = output[0] == '{' ? 0 : output.find("\n{") + 1;
    return nlohmann::json::parse(output.substr(start, output.find('\n', start) - start));
}

// Looks for the two raw bytes that the trusted comment below carries, escape and tab. Newlines
// belong to the normal output and are not counted.
bool HasControlBytes(const std::string& text) {
    for (const char c : text) {
        if (c == '\x1b' || c == '\t') {
            return true;
        }
    }
    return false;
}

class SignedCheck : public testing::Test {
  protected:
    // Makes two independent key pairs, one to be trusted and one to play the stranger. An empty
    // key id means that key making failed; the fatal assertion then keeps the test body from
    // running.
    void SetUp() override {
        signer_ = test::MakeSigningKey(dir_.path().string(), "signer");
        other_ = test::MakeSigningKey(dir_.path().string(), "other");
        ASSERT_FALSE(signer_.keyId.empty());
        ASSERT_FALSE(other_.keyId.empty());
    }
    // Has to be declared before noFolder_, whose initialiser calls dir_.File: members are
    // constructed in the order of their declaration.
    TempDir dir_;
    SigningKey signer_;
    SigningKey other_;
    // Each test chooses its trusted-keys folder; this one has no key.
    ScopedEnv noFolder_{"QXV_TRUSTED_KEYS_DIR", dir_.File("no-keys")};
};

// The outside bytes of a trusted comment reach the terminal escaped and the JSON whole.
TEST_F(SignedCheck, NamesTheSignerOfEitherFamily) {
    // The tab and the escape are there to show the two treatments: \x09 and \x1b in the text
    // output, the original bytes in the JSON.
    const std::string comment = "release 4.1.5\t\x1b[2Jline 3";
    const struct {
        const char* family;
        std::vector<uint8_t> package;
    } packages[] = {
        {"master", BuildMasterPackage("KA731", 0, Bytes(600, 1), {{"app", 1, Bytes(5000, 2)}})},
        {"slave", BuildSlavePackage("TERNA:KC6E9", 0, Bytes(7000, 3))},
    };
    const std::string package = dir_.File("fw.pkg");
    for (const auto& p : packages) {
        SCOPED_TRACE(p.family);
        // Both families use the same path, so the package is replaced before it is signed again;
        // the signature must match the bytes now on disk.
        WriteFile(package, p.package);
        ASSERT_TRUE(SignFile(signer_, package, comment));
        const test::CliResult text =
            RunCli("check " + package + " --trust " + signer_.publicKeyFile);
        ASSERT_EQ(text.exitCode, 0) << text.output;
        EXPECT_NE(text.output.find("signature:      good signature by key " + signer_.keyId),
                  std::string::npos)
            << text.output;
        EXPECT_NE(text.output.find("signer key id:  " + signer_.keyId + " (prehashed form)"),
                  std::string::npos);
        // The newline at the end of the expected text makes sure that nothing follows the comment
        // on its line.
        EXPECT_NE(text.output.find("trusted comment: release 4.1.5\\x09\\x1b[2Jline 3\n"),
                  std::string::npos)
            << text.output;
        EXPECT_NE(text.output.find("trust:          accepted"), std::string::npos);
        EXPECT_FALSE(HasControlBytes(text.output)) << text.output;

        const test::CliResult json =
            RunCli("check --json " + package + " --trust " + signer_.publicKeyFile);
        ASSERT_EQ(json.exitCode, 0) << json.output;
        const nlohmann::json j = JsonLineOf(json.output);
        EXPECT_EQ(j["accepted"], true);
        EXPECT_EQ(j["signature"]["state"], "good");
        EXPECT_EQ(j["signature"]["key_id"], signer_.keyId);
        EXPECT_EQ(j["signature"]["form"], "prehashed");
        // Parsing has already undone the JSON escaping, so the value must equal the raw comment,
        // control bytes included.
        EXPECT_EQ(j["signature"]["trusted_comment"], comment);
        EXPECT_EQ(j["trust"]["enforced"], true);
        // One key, the one named by --trust: the fixture's folder setting adds none, and keys set
        // up on the machine running the test do not count.
        EXPECT_EQ(j["trust"]["trusted_keys"], 1);
    }
}

TEST_F(SignedCheck, TrustedKeysDecideOnlyOnceThereAreAny) {
    const std::string package = dir_.File("fw.pkg");
    const std::string folder = dir_.File("trusted");
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(signer_.publicKeyFile, folder + "/release.pub");
    enum Signing { kUnsigned, kBySigner, kByOther, kTampered };
    // Without keys, even a changed package passes with state unknown_key, since there is nothing
    // to judge the signature with. One key is enough to make a good signature compulsory. Keys
    // from the folder and from --trust add up, hence "(2 set up)". A named key file that cannot be
    // used leads to refusal, not to the rule for no keys.
    const struct {
        const char* name;
        std::string keysFolder;
        std::string options;
        Signing signing;
        int exitCode;
        std::string state;  // the signature's state in the JSON object
        std::string says;
    } cases[] = {
        {"no keys, unsigned", dir_.File("no-keys"), "", kUnsigned, 0, "unsigned",
         "trust:          no trusted key is set up; no signature is required"},
        {"no keys, signed", dir_.File("no-keys"), "", kByOther, 0, "unknown_key",
         "signature:      signed with key " + other_.keyId + "; no trusted key is set up"},
        {"no keys, changed", dir_.File("no-keys"), "", kTampered, 0, "unknown_key",
         "no signature is required"},
        {"folder key, signed", folder, "", kBySigner, 0, "good",
         "good signature by key " + signer_.keyId},
        {"folder key, unsigned", folder, "", kUnsigned, 2, "unsigned",
         "package refused: the package has no good signature by a trusted key: no signature"},
        {"folder key, changed", folder, "", kTampered, 2, "bad",
         "package refused: the package has no good signature by a trusted key: bad signature"},
        {"folder key, other signer", folder, "", kByOther, 2, "unknown_key",
         "signed with key " + other_.keyId + ", which is none of the 1 trusted keys"},
        {"named key, other signer", dir_.File("no-keys"), "--trust " + signer_.publicKeyFile,
         kByOther, 2, "unknown_key", "none of the 1 trusted keys"},
        {"named keys, other signer", folder, "--trust " + other_.publicKeyFile, kByOther, 0, "good",
         "(2 set up)"},
        {"named key missing", dir_.File("no-keys"), "--trust " + dir_.File("gone.pub"), kBySigner,
         2, "unknown_key", "trusted key file " + dir_.File("gone.pub") + " cannot be used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fixture's folder setting for this pass of the loop, and has to be in place
        // before the tool starts.
        const ScopedEnv keys("QXV_TRUSTED_KEYS_DIR", c.keysFolder);
        WriteFile(package, BuildSlavePackage("KC6E9", 0, Bytes(3000, 4)));
        // Clears the signature left by the previous case, without which an unsigned case would
        // still find one. A missing file is no error for remove.
        std::filesystem::remove(package + ".minisig");
        if (c.signing != kUnsigned) {
            ASSERT_TRUE(SignFile(c.signing == kByOther ? other_ : signer_, package, "c"));
        }
        // The change is made after signing, with seed 5 instead of 4. The new package is well
        // formed in itself, so the refusal can come from the stale signature alone.
        if (c.signing == kTampered) {
            WriteFile(package, BuildSlavePackage("KC6E9", 0, Bytes(3000, 5)));
        }
        const test::CliResult r = RunCli("check " + package + " " + c.options);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;

        const test::CliResult json = RunCli("check --json " + package + " " + c.options);
        EXPECT_EQ(json.exitCode, c.exitCode) << json.output;
        const nlohmann::json j = JsonLineOf(json.output);
        EXPECT_EQ(j["accepted"], c.exitCode == 0);
        EXPECT_EQ(j["trust"]["accepted"], c.exitCode == 0);
        // The JSON gives a reason exactly when the package is refused; accepted cases must leave
        // the field out.
        EXPECT_EQ(j["trust"].contains("reason"), c.exitCode != 0);
        EXPECT_EQ(j["signature"]["state"], c.state) << json.output;
    }
}

// upgrade follows the same trust: with a trusted key set up, an unsigned or tampered
// package never reaches a board (exit 2, the refusal in the run log); a good one runs and
// its start event and record name the signer.
TEST_F(SignedCheck, UpgradeRefusesWhatTheTrustedKeysDoNotVouchFor) {
    const std::string keys = dir_.File("keys");
    std::filesystem::create_directory(keys);
    std::filesystem::copy_file(signer_.publicKeyFile, keys + "/signer.pub");
    // Takes the place of the fixture's empty setting for the rest of this test, so signer_ is the
    // one trusted key in all the runs below.
    ScopedEnv folder{"QXV_TRUSTED_KEYS_DIR", keys};
    const std::string package = dir_.File("fw.pkg");
    WriteFile(package, BuildSlavePackage("TERNA:KC6E9", 0, Bytes(7000, 3)));

    // Unsigned: refused before the port is touched.
    const std::string run = dir_.File("run");
    // A separate working folder keeps the run log apart from the keys and packages, so the scan
    // below reads just what the tool wrote.
    std::filesystem::create_directory(run);
    test::CliResult r = RunCli("upgrade " + package + " --port /dev/null", run);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("package refused: "), std::string::npos) << r.output;
    // The Chinese words are the message about opening the serial port; their absence shows that
    // the refusal came first.
    EXPECT_EQ(r.output.find("打开串口"), std::string::npos) << r.output;
    bool logged = false;
    for (const auto& entry : std::filesystem::directory_iterator(run)) {
        std::string bytes;
        // The log is gathered as plain bytes, one char each, because it is UTF-16LE and the search
        // below is for a byte sequence.
        for (const uint8_t b : test::ReadFile(entry.path().string())) {
            bytes += static_cast<char>(b);
        }
        // "签名验证" (of the refusal's line) in the run log's UTF-16LE.
        logged = logged || bytes.find(std::string("\x7e\x7b\x0d\x54\x8c\x9a\xc1\x8b", 8)) !=
                               std::string::npos;
    }
    EXPECT_TRUE(logged) << "the run log does not record the refusal";

    // Signed, then replaced by another good package (its CRC fixed, as anyone can): refused;
    // several boards are refused at once.
    ASSERT_TRUE(SignFile(signer_, package, "release"));
    // Kept so that the signed bytes can be put back later, when the signature file, untouched in
    // between, fits them again.
    const std::vector<uint8_t> good = test::ReadFile(package);
    WriteFile(package, BuildSlavePackage("TERNA:KC6E9", 0, Bytes(7000, 4)));
    // The signature from before is still beside the package but no longer matches. Two ports make
    // this a run for several boards, which must end in the same refusal.
    r = RunCli("upgrade " + package + " --port /dev/null --port /dev/zero", run);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("package refused: "), std::string::npos) << r.output;

    // Signed and whole: it runs (and fails on a device that is no board), the start event
    // and the record name the signer.
    WriteFile(package, good);
    r = RunCli("upgrade " + package + " --port /dev/null --json --report " + run + "/r.jsonl", run);
    // Exit code 1 means that the run began and failed at the device; a refused package would have
    // given 2. This is what shows that the trust check let the package through.
    EXPECT_EQ(r.exitCode, 1) << r.output;
    // The output holds other text too, so the start event is located by its opening fields and
    // read up to the end of its line.
    const size_t start = r.output.find("{\"v\":1,\"event\":\"start\"");
    ASSERT_NE(start, std::string::npos) << r.output;
    const nlohmann::json event =
        nlohmann::json::parse(r.output.substr(start, r.output.find('\n', start) - start));
    EXPECT_EQ(event["signature"]["state"], "good");
    EXPECT_EQ(event["signature"]["key_id"], signer_.keyId);
    std::string record;
    for (const uint8_t b : test::ReadFile(run + "/r.jsonl")) {
        record += static_cast<char>(b);
    }
    // The report has one JSON object per line, and the first line is the record of this run.
    const nlohmann::json row = nlohmann::json::parse(record.substr(0, record.find('\n')));
    EXPECT_EQ(row["signature"]["key_id"], signer_.keyId);
}

}  // namespace
}  // namespace qxv
