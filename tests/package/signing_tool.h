#pragma once
// Keys and signatures made by the real minisign program (Debian package minisign), for
// the tests that check what the tool reads against what release engineers write.

#include <string>
#include <vector>

namespace qxv::test {

struct SigningKey {
    std::string publicKeyFile;
    std::string secretKeyFile;
    std::string keyId;  // as the program names it in the public key's comment
};

// A new key pair without a password in folder/name.pub and folder/name.key. Fails the
// calling test (and returns an empty key id) when the program does not run.
SigningKey MakeSigningKey(const std::string& folder, const std::string& name);

// Signs file into signatureFile (file + ".minisig" when empty) with the trusted comment,
// in the default (prehashed) or the legacy form. False when the program fails.
bool SignFile(const SigningKey& key, const std::string& file, const std::string& trustedComment,
              bool legacy = false, const std::string& signatureFile = "");

// Runs argv (the program looked up in PATH) with standard input empty; its exit code,
// -1 when it cannot start. Its output goes to *output when given.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace qxv::test
