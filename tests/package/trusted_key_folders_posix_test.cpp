// Where trusted keys are looked for on Linux, and the variable that replaces those folders.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "package/package_trust.h"
#include "support/scoped_env.h"

namespace qxv {
namespace {

using test::ScopedEnv;

TEST(TrustedKeyFolders, SystemThenUserUnlessTheVariableNamesOne) {
    using Folders = std::vector<std::string>;
    const std::string system = "/etc/qx-vantorix/trusted-keys";
    // Rows run from strongest setting to weakest. The variable replaces even the system folder; an
    // empty one counts as unset. Otherwise the system folder comes first, followed by the user's:
    // under XDG_CONFIG_HOME when that is absolute, else under HOME/.config. With neither, just the
    // system folder is left.
    const struct {
        std::optional<std::string> chosen, xdg, home;
        Folders folders;
    } cases[] = {
        {"/srv/keys", "/cfg", "/home/u", {"/srv/keys"}},
        {std::nullopt, "/cfg", "/home/u", {system, "/cfg/qx-vantorix/trusted-keys"}},
        {"", std::nullopt, "/home/u", {system, "/home/u/.config/qx-vantorix/trusted-keys"}},
        // A relative XDG_CONFIG_HOME counts as unset.
        {std::nullopt, "cfg", "/home/u", {system, "/home/u/.config/qx-vantorix/trusted-keys"}},
        {std::nullopt, std::nullopt, std::nullopt, {system}},
    };
    for (const auto& c : cases) {
        const ScopedEnv chosen(kTrustedKeysDirVariable, c.chosen);
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(TrustedKeyFolders(), c.folders) << c.chosen.value_or("(unset)");
        // A key file passed by name must not change the folders, so the settings built with one
        // are held to the same list.
        EXPECT_EQ(SystemTrustSettings({"a.pub"}).keyFolders, c.folders);
    }
}

}  // namespace
}  // namespace qxv
