#pragma once
// Whether a package may be used, judged by its signature and the keys this installation
// trusts. With no trusted key anywhere every package is accepted as before (its
// signature is still described); once any trusted key is set up, only a package with a
// good signature by one of them is accepted.
//
// Trusted keys are public key files of the minisign program: those the operator names
// (--trust KEYFILE), and every *.pub file in the trusted-keys folders:
//   Linux    /etc/qx-vantorix/trusted-keys, then $XDG_CONFIG_HOME/qx-vantorix/trusted-keys
//            (~/.config/qx-vantorix/trusted-keys when XDG_CONFIG_HOME is unset)
//   Windows  %ProgramData%\QX_Vantorix\trusted-keys
// The environment variable QXV_TRUSTED_KEYS_DIR, when set and not empty, names the one
// folder used instead of those (tests and trials use it; a missing folder holds no key).

#include <string>
#include <vector>

#include "package/package_signature.h"
#include "package/signature_file.h"

namespace qxv {

class DigestedPackage;

inline constexpr const char* kTrustedKeysDirVariable = "QXV_TRUSTED_KEYS_DIR";

struct TrustSettings {
    std::vector<std::string> keyFiles;    // named by the operator; each must be usable
    std::vector<std::string> keyFolders;  // every *.pub file in each, in name order
};

// The trusted-keys folders of this system and user, or QXV_TRUSTED_KEYS_DIR alone.
std::vector<std::string> TrustedKeyFolders();

// keyFiles with the folders of TrustedKeyFolders(): what every face uses.
TrustSettings SystemTrustSettings(std::vector<std::string> keyFiles = {});

struct TrustDecision {
    bool accepted = true;
    // Trusted keys are set up (a key file was named or found, usable or not): only a
    // good signature by one of them is accepted.
    bool enforced = false;
    size_t trustedKeys = 0;  // the usable keys
    // Why the package is refused, one English sentence; empty when it is accepted.
    std::string reason;
    SignatureCheck signature;  // checked against the usable trusted keys
};

// Loads the trusted keys and judges the package's signature with them. A key file that
// is named or found but cannot be used refuses every package until it is fixed: the
// policy never quietly loses a key.
TrustDecision DecidePackageTrust(const std::string& packagePath, const TrustSettings& settings);
// The same for a package read with its digests (an image or a streamed package): judged
// on what was read, not the file again.
TrustDecision DecidePackageTrust(const DigestedPackage& image, const TrustSettings& settings);

// The keys of settings; false with *error naming the first key file or folder that
// cannot be used (the usable keys are still returned). *found counts the key files
// named or found, usable or not.
bool LoadTrustedKeys(const TrustSettings& settings, std::vector<PublicKey>* keys, size_t* found,
                     std::string* error);

}  // namespace qxv
