// The trusted-keys folders on Linux: the system's, then the user's (XDG base directories).

#include <cstdlib>

#include "package/package_trust.h"

namespace qxv {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::vector<std::string> TrustedKeyFolders() {
    const std::string chosen = Variable(kTrustedKeysDirVariable);
    if (!chosen.empty()) {
        return {chosen};
    }
    std::vector<std::string> folders = {"/etc/qx-vantorix/trusted-keys"};
    // A relative XDG_CONFIG_HOME is to be ignored, as if it were unset.
    std::string config = Variable("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        const std::string home = Variable("HOME");
        config = home.empty() ? "" : home + "/.config";
    }
    if (!config.empty()) {
        folders.push_back(config + "/qx-vantorix/trusted-keys");
    }
    return folders;
}

}  // namespace qxv
