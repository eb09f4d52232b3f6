/*
 * Turns a GUI program's arguments into either an answer printed without a window or a wizard flow
 * filled in as if an operator had clicked through it. ParseGuiCommandLine fills GuiCommandLine
 * from the options or from a station profile. Once the request has been checked,
 * AcceptCommandLinePackage puts the package in the flow, and ChooseTargetInFlow then adds the link
 * choices for a single target. That order matters, because ChooseTargetInFlow sets no package
 * itself and ends by entering the summary.
 */
#include "session/gui_command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string_view>

#include "core/file_path.h"
#include "core/run_log.h"
#include "core/text.h"
#include "session/control_ids.h"
#include "session/link_check.h"
#include "session/station_profile.h"

namespace qxv {

GuiInfoRequest GuiInfoRequested(std::span<const std::string> arguments) {
    // Starts at 0 because the caller has already dropped the program's name; ParseGuiCommandLine
    // expects it to be still there.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--lang") {
            // Steps over the language, so "--lang -h" is not taken as a request for help. With
            // --lang as the last word, i passes the end and the loop stops.
            ++i;
        } else if (argument == "-h" || argument == "--help") {
            return GuiInfoRequest::kHelp;
        } else if (argument == "-V" || argument == "--version") {
            return GuiInfoRequest::kVersion;
        }
    }
    return GuiInfoRequest::kNone;
}

std::string GuiHelpText(bool userLogFolder) {
    std::string text =
        "Upgrades the firmware of GNSS receiver boards: a wizard, then the upgrade window.\n"
        "Usage: qx-vantorix [OPTIONS]\n"
        "       qx-vantorix PACKAGE --port DEVICE | --tcp HOST[:PORT] ... [UPGRADE OPTIONS]\n"
        "                   [--start]\n"
        "  (the window on those targets without the wizard: one target the upgrade window,\n"
        "  several the station window; the upgrade options are qx-vantorix-cli upgrade's:\n"
        "  --jobs --report --log-dir --trust --auto-restart --baud --download-baud --reboot\n"
        "  --continuous (the station window, its Continuous box ticked); --start starts at\n"
        "  once)\n"
        "       qx-vantorix --station FILE [--start] [--unlock]\n"
        "  (the station a station profile describes, as the station window saves it; a\n"
        "  locked profile opens with its settings unchangeable, --unlock opens it unlocked\n"
        "  for whoever may change the profile file)\n"
        "\n"
        "Options:\n"
        "  -h,--help                   Print this help message and exit\n"
        "  -V,--version                Print the version and exit\n"
        "  --lang zh|en                Language of the wizard and the window: zh (Chinese)\n"
        "                              or en (English); default: QXV_LANG, then the\n"
        "                              locale, else Chinese. The run log keeps the Chinese\n"
        "                              texts.\n";
    if (userLogFolder) {
        text +=
            "  --user-log-folder           Write the run log in the per-user log folder\n"
            "                              ($XDG_STATE_HOME/qx-vantorix) instead of the\n"
            "                              folder the program is started from\n";
    }
    text +=
        "\n"
        "Exit code: 0 once the program has ended (whether an upgrade succeeded is shown in\n"
        "the window and written to the run log), 1 a board of the command line's targets was\n"
        "not upgraded, 2 a refused command line or package.\n";
    return text;
}

std::string GuiVersionText(const std::string& version) {
    return "qx-vantorix " + version + "\n";
}

namespace {

// Whether the arguments ask for more than the wizard's language and log folder.
bool AsksForUpgrade(std::span<const std::string> arguments) {
    // Anything not recognised here counts as an upgrade request, a misspelt option included, so
    // that the full parser gets to refuse it. "--lang en --user-log-folder" gives false, "--lang
    // en FILE" gives true.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--lang") {
            ++i;
        } else if (argument.rfind("--lang=", 0) != 0 && argument != "--user-log-folder") {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ParseGuiCommandLine(std::span<const std::string> arguments, GuiCommandLine* line,
                         std::string* problem) {
    line->upgrade = AsksForUpgrade(arguments);
    // The wizard case returns before a parser is built: the options keep their defaults and
    // *problem is not touched.
    if (!line->upgrade) {
        return true;
    }
    CLI::App app("qx-vantorix");
    std::string lang;
    bool userLogFolder = false;
    // Both are declared only so that the parser accepts them; the values land in locals that
    // nothing here reads.
    app.add_option("--lang", lang);
    app.add_flag("--user-log-folder", userLogFolder);
    // The returned function is kept and run only after a successful parse, since before it nothing
    // is known about which options were given.
    const std::function<void()> noteGiven = AddUpgradeOptions(app, line->options);
    app.add_flag("--start", line->start, "Start the upgrade as the window opens");
    AddStationOption(app, line->station);
    bool unlock = false;
    app.add_flag("--unlock", unlock, "Open a locked station profile unlocked");
    // begin() + 1 is within range because AsksForUpgrade returns true only when there is a word
    // after the program's name. CLI11 consumes this vector from the back, so {FILE, --port,
    // DEVICE} has to be passed as {DEVICE, --port, FILE}.
    std::vector<std::string> reversed(arguments.begin() + 1, arguments.end());
    std::reverse(reversed.begin(), reversed.end());  // as CLI11 takes them
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        *problem = e.what();
        return false;
    }
    noteGiven();
    if (line->station.empty()) {
        if (unlock) {
            *problem = "--unlock needs --station FILE: it opens a locked station profile unlocked";
            return false;
        }
        return true;
    }
    StationProfile profile;
    if (!OpenStationOption(app, line->station, &profile, problem)) {
        return false;
    }
    // The right to change the file is asked for only when there is a lock to lift, so --unlock on
    // an unlocked profile passes without that check. MayChangeStationProfile supplies the reason,
    // which is then prefixed.
    if (unlock && profile.locked && !MayChangeStationProfile(line->station, problem)) {
        *problem = "cannot unlock the station profile: " + *problem;
        return false;
    }
    // The profile's options replace whatever the parser left in line->options.
    line->options = profile.options;
    line->locked = profile.locked && !unlock;
    // Made absolute last, so that the stored path does not depend on the working directory later
    // on.
    line->station = AbsolutePath(line->station);
    return true;
}

bool AcceptCommandLinePackage(const CheckedUpgrade& request, WizardFlow& flow, RunLog* log,
                              std::string* refusal) {
    // Stands in for a null log, so ChoosePackage gets a log to write to in either case.
    RunLog none;
    const WizardFlow::PackageChoice choice = flow.ChoosePackage(
        request.job.packagePath, log != nullptr ? log : &none, &request.job.trust);
    if (!choice.accepted) {
        // A file that does not open: the wizard's dialog would not have offered it.
        *refusal = choice.message.empty()
                       ? Format("cannot open package '%s'",
                                EscapeUnprintable(request.job.packagePath).c_str())
                       : choice.message;
        return false;
    }
    // Runs after ChoosePackage because it reads the product from the flow. A single TCP target
    // that the product cannot serve refuses the whole command line, even if the other targets are
    // serial. The package choice made in the flow is not undone then.
    for (const UpgradeTarget& target : request.targets) {
        if (target.link == Link::kTcp && !LinkServes(flow.product, Link::kTcp)) {
            *refusal = TcpRefusal(EscapeUnprintable(flow.product.productName)).Shown();
            return false;
        }
    }
    return true;
}

void ChooseTargetInFlow(const CheckedUpgrade& request, const UpgradeOptions& options,
                        WizardFlow& flow) {
    // Needs at least one target, as front() on an empty list is undefined; further targets are
    // ignored.
    const UpgradeTarget& target = request.targets.front();
    flow.linkType = target.link;
    if (target.link == Link::kTcp) {
        flow.receiverIp = target.host;
        flow.rebootAfterUpgrade = options.reboot;
    } else {
        flow.comPort = target.port;
        flow.autoRestart = options.autoRestart ? 1 : 0;
        // The port and the restart choice are set before the page is entered and the rates after
        // it, so a rate from the command line has the last word and one not given stays as the
        // page left it.
        flow.EnterSerialPage();
        // Finds a rate's position by comparing decimal text exactly: in a list of 9600 and 115200,
        // "115200" gives 1, and a text not in the list gives -1.
        const auto index = [](std::span<const int32_t> rates, const std::string& text) {
            for (size_t i = 0; i < rates.size(); ++i) {
                if (std::to_string(rates[i]) == text) {
                    return static_cast<int>(i);
                }
            }
            return -1;
        };
        if (options.baudGiven) {
            flow.ChooseCommRate(index(CommRates(), options.baud));
        }
        if (options.downloadBaudGiven) {
            flow.ChooseDownloadRate(index(DownloadRates(), options.downloadBaud));
        }
    }
    // Goes on from the page of the chosen link, as a press of Next would. The summary is entered
    // last, when all the choices above are in place.
    flow.Navigate(target.link == Link::kTcp ? kPageNetwork : kPageSerial, kBtnNext, true);
    flow.EnterSummary();
}

}  // namespace qxv
