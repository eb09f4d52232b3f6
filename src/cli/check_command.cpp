// qx-vantorix-cli check PACKAGE: validates a package and shows what it holds.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/package_listing.h"
#include "core/message_box.h"
#include "core/text.h"
#include "package/validate.h"
#include "session/json_text.h"

namespace qxv::cli {

namespace {

int RunCheck(const std::string& path, bool json) {
    ProductInfo product;
    std::string openError;
    std::string message;
    const int32_t result = ValidatePackage(path, product, &message, &openError);
    if (result == kPackageCannotOpen) {
        std::fprintf(stderr, "qx-vantorix-cli: cannot open package '%s': %s\n",
                     EscapeUnprintable(path).c_str(), openError.c_str());
        return kExitUsage;
    }
    if (result < 0) {
        // Why it was refused (a refused name, a wrong body, a path that is no regular
        // file), as the message box would say it.
        ShowMessageBox(EscapeUnprintable(message));
        if (json) {
            std::printf("%s\n", JsonLine()
                                    .Add("v", 1)
                                    .Add("package", path)
                                    .AddRaw("accepted", "false")
                                    .Add("result", result)
                                    .Text()
                                    .c_str());
        }
        return kExitUsage;
    }
    std::string error;
    std::vector<std::string> warnings;
    if (!PrintPackageListing(path, product, stdout, &error, &warnings, json)) {
        std::fprintf(stderr, "qx-vantorix-cli: cannot read package '%s': %s\n",
                     EscapeUnprintable(path).c_str(), error.c_str());
        return kExitUsage;
    }
    std::fflush(stdout);
    for (const std::string& warning : warnings) {
        std::fprintf(stderr, "qx-vantorix-cli check: warning: %s\n", warning.c_str());
    }
    return kExitOk;
}

const bool kRegistered = RegisterCommand(
    10, "check", "Validate an upgrade package and show its product, rates and modules",
    [](CLI::App& sub) -> CommandRunner {
        auto path = std::make_shared<std::string>();
        auto json = std::make_shared<bool>(false);
        sub.add_option("PACKAGE", *path, "Upgrade package file")->required();
        sub.add_flag("--json", *json,
                     "One JSON object instead of the text: v, package, accepted, product, "
                     "family, product_line, model, comm_baud, comm_baud_from_package, "
                     "download_baud, body_size, body_crc32, modules (master family); for a "
                     "refused package v, package, accepted (false) and result");
        sub.footer("Exit codes: 0 accepted, 2 refused or unreadable.");
        return [path, json] { return RunCheck(*path, *json); };
    });

}  // namespace

}  // namespace qxv::cli
