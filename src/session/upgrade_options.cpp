#include "session/upgrade_options.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/file_path.h"
#include "core/text.h"
#include "package/package_trust.h"
#include "serial/serial_driver.h"
#include "session/board_record.h"
#include "session/wizard_flow.h"

namespace qxv {

namespace {

// The longest port name the serial driver's field holds; a longer one is never cut.
constexpr size_t kMaxPortNameBytes = sizeof(SerialConfig::portName) - 1;

// What is wrong with --log-dir, or empty: what the system says of it, in words.
std::string LogDirProblem(const std::string& logDir) {
    if (logDir.empty()) {
        return {};
    }
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(PathFromUtf8(logDir), error);
    if (status.type() == std::filesystem::file_type::directory) {
        return {};
    }
    if (status.type() == std::filesystem::file_type::not_found) {
        return "does not exist";
    }
    if (error) {
        return "cannot be used: " + DecodeLocaleText(error.message());
    }
    return "is not a directory";
}

}  // namespace

std::vector<std::string> RateTexts(std::span<const int32_t> rates) {
    std::vector<std::string> texts;
    for (const int32_t rate : rates) {
        texts.push_back(std::to_string(rate));
    }
    return texts;
}

std::function<void()> AddUpgradeOptions(CLI::App& sub, UpgradeOptions& o,
                                        const std::function<void()>& afterJobs) {
    sub.add_option("PACKAGE", o.package, "Upgrade package file")->required();
    CLI::Option_group* link = sub.add_option_group("link", "How the PC reaches the receivers");
    link->add_option("--port", o.ports,
                     "Serial port: COMn, a device path, or a name under /dev/ (a name that "
                     "is a file in the current folder, such as a link, is that file; repeat "
                     "for several boards)")
        ->allow_extra_args(false);
    link->add_option("--tcp", o.tcps,
                     "Receiver's upgrade service, HOST[:PORT] (port 3453; repeat for several "
                     "receivers)")
        ->allow_extra_args(false);
    link->require_option(1, 0);
    CLI::Option* baud =
        sub.add_option("--baud", o.baud, "Communication baud rate (else the package's)")
            ->check(CLI::IsMember(RateTexts(CommRates())));
    CLI::Option* downloadBaud =
        sub.add_option("--download-baud", o.downloadBaud,
                       "Download baud rate of slave-family boards (else the package's)")
            ->check(CLI::IsMember(RateTexts(DownloadRates())));
    sub.add_flag("--auto-restart", o.autoRestart,
                 "Restart a slave-family board by command instead of asking for a power "
                 "cycle (serial only)");
    sub.add_flag("--reboot", o.reboot, "Restart the receiver after a TCP upgrade (TCP only)");
    sub.add_option("--jobs", o.jobs,
                   "Boards upgraded at once (default: every serial board, and 8 TCP "
                   "receivers)")
        ->check(CLI::Range(1, 1024));
    if (afterJobs) {
        afterJobs();
    }
    CLI::Option* report =
        sub.add_option("--report", o.report,
                       "Append one record per board to FILE (.csv with a header row, or .jsonl)");
    sub.add_option("--log-dir", o.logDir,
                   "Directory for the run logs (default: the current directory)");
    sub.add_option("--trust", o.trust,
                   "Trust the minisign public key in KEYFILE (repeatable), besides the "
                   "trusted-keys folders; once any trusted key is set up, a package needs a "
                   "good signature by one of them")
        ->type_name("KEYFILE")
        ->allow_extra_args(false);
    return [&o, baud, downloadBaud, report] {
        o.baudGiven = baud->count() > 0;
        o.downloadBaudGiven = downloadBaud->count() > 0;
        o.reportGiven = report->count() > 0;
    };
}

std::string LinkOptionProblem(const UpgradeOptions& a) {
    if (a.ports.empty()) {
        const std::pair<bool, const char*> serialOnly[] = {
            {a.baudGiven, "--baud"},
            {a.downloadBaudGiven, "--download-baud"},
            {a.autoRestart, "--auto-restart"},
        };
        for (const auto& [given, name] : serialOnly) {
            if (given) {
                return Format("%s applies to a serial upgrade (--port), not to --tcp", name);
            }
        }
        return {};
    }
    if (a.reboot && a.tcps.empty()) {
        return "--reboot applies to a TCP upgrade (--tcp), not to --port";
    }
    for (const std::string& port : a.ports) {
        if (port.size() > kMaxPortNameBytes) {
            return Format("--port is %zu bytes long; a port name has at most %zu", port.size(),
                          kMaxPortNameBytes);
        }
    }
    return {};
}

bool MakeUpgradeRequest(const UpgradeOptions& a, UpgradeRequest* request, std::string* problem) {
    *problem = LinkOptionProblem(a);
    if (!problem->empty()) {
        return false;
    }
    request->targets.clear();
    if (!MakeUpgradeTargets(a.ports, a.tcps, &request->targets, problem)) {
        return false;
    }
    const std::string logDirProblem = LogDirProblem(a.logDir);
    if (!logDirProblem.empty()) {
        *problem =
            Format("--log-dir '%s' %s", EscapeUnprintable(a.logDir).c_str(), logDirProblem.c_str());
        return false;
    }
    RecordFile::Kind kind;
    if (a.reportGiven && !RecordFile::KindFor(a.report, &kind)) {
        *problem = Format("--report wants a file ending in .csv or .jsonl, not '%s'",
                          EscapeUnprintable(a.report).c_str());
        return false;
    }
    // The record is checked before any board runs, so that no board's record is lost.
    std::string recordProblem;
    if (a.reportGiven &&
        (!RecordPathUsable(a.report, &recordProblem) ||
         (kind == RecordFile::Kind::kCsv && !CsvHeaderFits(a.report, &recordProblem)))) {
        *problem =
            Format("--report '%s' %s", EscapeUnprintable(a.report).c_str(), recordProblem.c_str());
        return false;
    }
    UpgradeJob& job = request->job;
    job.packagePath = AbsolutePath(a.package);
    job.baud = a.baud;
    job.downloadBaud = a.downloadBaud;
    job.autoRestart = a.autoRestart;
    job.reboot = a.reboot;
    job.trust = SystemTrustSettings(a.trust);
    return true;
}

}  // namespace qxv
