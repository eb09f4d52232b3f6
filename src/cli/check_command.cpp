// qx-vantorix-cli check PACKAGE: validates a package, shows what it holds and who signed
// it, and whether the trusted keys accept it.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/package_listing.h"
#include "cli/screen_language.h"
#include "cli/tool_notes.h"
#include "core/message_box.h"
#include "core/text.h"
#include "package/package_trust.h"
#include "package/streamed_package.h"
#include "package/validate.h"
#include "session/json_text.h"
#include "session/package_cautions.h"

namespace qxv::cli {

namespace {

// A refused package with --json: still one JSON object, saying why.
void PrintRefusalJson(const std::string& path, const std::string& reason, const int32_t* result) {
    JsonLine line;
    line.Add("v", 1).Add("package", path).AddRaw("accepted", "false");
    if (result != nullptr) {
        line.Add("result", *result);
    }
    std::printf("%s\n", line.Add("reason", reason).Text().c_str());
    std::fflush(stdout);
}

int RunCheck(const std::string& path, bool json, const std::vector<std::string>& trustFiles) {
    ProductInfo product;
    std::string openError;
    Said refusal;
    // Read once, through a small buffer (a check sends nothing, so nothing is held):
    // validation and the signature judge the digests of that pass; the header and the
    // module chain are read again from the open file.
    std::shared_ptr<const StreamedPackage> image;
    const int32_t result = ValidatePackageStream(path, product, &image, &refusal, &openError);
    if (result == kPackageCannotOpen) {
        std::fprintf(stderr, "qx-vantorix-cli: cannot open package '%s': %s\n",
                     EscapeUnprintable(path).c_str(), openError.c_str());
        if (json) {
            PrintRefusalJson(path, "cannot open package: " + openError, &result);
        }
        return kExitUsage;
    }
    if (result < 0) {
        // Why it was refused (a refused name, a wrong body, a path that is no regular
        // file), as the message box would say it.
        ShowMessageBox(EscapeUnprintable(refusal.chinese));
        if (json) {
            PrintRefusalJson(path, refusal.english, &result);
        }
        return kExitUsage;
    }
    const TrustDecision trust = DecidePackageTrust(*image, SystemTrustSettings(trustFiles));
    std::string error;
    if (!PrintPackageListing(path, *image, product, stdout, &error, json, &trust)) {
        std::fprintf(stderr, "qx-vantorix-cli: cannot read package '%s': %s\n",
                     EscapeUnprintable(path).c_str(), error.c_str());
        if (json) {
            PrintRefusalJson(path, "cannot read package: " + error, nullptr);
        }
        return kExitUsage;
    }
    std::fflush(stdout);
    for (const Said& caution : PackageCautions(product, image->Size())) {
        std::fprintf(stderr, "qx-vantorix-cli check: warning: %s\n",
                     EscapeUnprintable(caution.In(NotesLanguage())).c_str());
    }
    if (!trust.accepted) {
        std::fprintf(stderr, "qx-vantorix-cli: %s\n",
                     EscapeUnprintable(PackageRefusedNote(trust.reason)).c_str());
        return kExitUsage;
    }
    return kExitOk;
}

const bool kRegistered = RegisterCommand(
    10, "check", "Validate an upgrade package and show its product, rates and modules",
    [](CLI::App& sub) -> CommandRunner {
        auto path = std::make_shared<std::string>();
        auto json = std::make_shared<bool>(false);
        auto trust = std::make_shared<std::vector<std::string>>();
        sub.add_option("PACKAGE", *path, "Upgrade package file")->required();
        sub.add_option("--trust", *trust,
                       "Trust the minisign public key in KEYFILE (repeatable), besides the "
                       "*.pub files of the trusted-keys folders")
            ->type_name("KEYFILE")
            ->allow_extra_args(false);
        sub.add_flag("--json", *json,
                     "One JSON object instead of the text: v, package, accepted, product, "
                     "family, product_line, model, comm_baud, comm_baud_from_package, "
                     "download_baud, body_size, body_crc32, modules (master family), "
                     "signature (state, file, key_id, form, trusted_comment, text) and trust "
                     "(enforced, trusted_keys, accepted, reason); for a package that is refused "
                     "before it is listed v, package, accepted (false), result (the validation's "
                     "code, when it refused it) and reason");
        sub.footer(
            "The signature is PACKAGE.minisig. Trusted keys: --trust, and every *.pub file in "
            "/etc/qx-vantorix/trusted-keys and $XDG_CONFIG_HOME/qx-vantorix/trusted-keys "
            "(%ProgramData%\\QX_Vantorix\\trusted-keys on Windows), or in the folder "
            "QXV_TRUSTED_KEYS_DIR names instead. With no trusted key no signature is needed; "
            "with any, only a good signature by one of them is accepted.\n"
            "Exit codes: 0 accepted, 2 refused or unreadable.");
        return [path, json, trust] { return RunCheck(*path, *json, *trust); };
    });

}  // namespace

}  // namespace qxv::cli
