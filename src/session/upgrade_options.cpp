/*
 * Declares the upgrade command's options and turns the parsed values into a checked job.
 * AddUpgradeOptions() runs before parsing and returns a function to call after it, which records
 * the options that were really given. CheckUpgradeOptions() needs those flags, so it comes last.
 */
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

// The parser compares what was typed with these texts, so a rate has to be written exactly as
// here: "09600" would not match "9600".
std::vector<std::string> RateTexts(std::span<const int32_t> rates) {
    std::vector<std::string> texts;
    for (const int32_t rate : rates) {
        texts.push_back(std::to_string(rate));
    }
    return texts;
}

// The options are bound to o by reference, and the returned function keeps that reference and
// pointers to options that sub owns. Both o and sub must therefore outlive the parsing and the
// call of that function.
std::function<void()> AddUpgradeOptions(CLI::App& sub, UpgradeOptions& o,
                                        const std::function<void()>& afterJobs) {
    sub.add_option("PACKAGE", o.package, "Upgrade package file")->required();
    CLI::Option_group* link = sub.add_option_group("link", "How the PC reaches the receivers");
    // One value for each --port, as a list option would otherwise also take the words after it: in
    // "--port COM3 file", the file must remain for PACKAGE.
    link->add_option("--port", o.ports,
                     "Serial port: COMn, a device path, or a name under /dev/ (a name that "
                     "is a file in the current folder, such as a link, is that file; repeat "
                     "for several boards)")
        ->allow_extra_args(false);
    link->add_option("--tcp", o.tcps,
                     "Receiver's upgrade service, HOST[:PORT] (port 3453; repeat for several "
                     "receivers)")
        ->allow_extra_args(false);
    // At least one of the two, where 0 stands for no upper limit. Giving both passes the parser,
    // and CheckUpgradeRequest() judges the combination.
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
    sub.add_flag("--continuous", o.continuous,
                 "After each board's verdict, wait for the next board on the same port "
                 "(re-plugged, or powered up behind the same adapter) and upgrade it, until "
                 "stopped (serial only)");
    sub.add_option("--jobs", o.jobs,
                   "Boards upgraded at once (default: every serial board, and 8 TCP "
                   "receivers)")
        ->check(CLI::Range(1, 1024));
    // Lets the caller put options of its own between --jobs and --report in the help's order. An
    // empty function is allowed.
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
    // The counts are 0 until the command line is parsed, so they cannot be read any earlier. They
    // tell an option that was given from one left at its default, which the stored value alone
    // does not show.
    return [&o, baud, downloadBaud, report] {
        o.baudGiven = baud->count() > 0;
        o.downloadBaudGiven = downloadBaud->count() > 0;
        o.reportGiven = report->count() > 0;
    };
}

RequestCheck CheckUpgradeOptions(const UpgradeOptions& a, CheckedUpgrade* upgrade) {
    UpgradeRequest request;
    request.ports = a.ports;
    request.tcps = a.tcps;
    request.baudGiven = a.baudGiven;
    request.downloadBaudGiven = a.downloadBaudGiven;
    request.autoRestart = a.autoRestart;
    request.reboot = a.reboot;
    request.continuous = a.continuous;
    request.logDir = a.logDir;
    request.reportGiven = a.reportGiven;
    request.report = a.report;
    RequestCheck check = CheckUpgradeRequest(request);
    // On a refusal *upgrade is left untouched, and the returned check is all the caller has to go
    // by.
    if (!check.Accepted()) {
        return check;
    }
    upgrade->targets = check.targets;
    UpgradeJob& job = upgrade->job;
    // Made absolute here, so the job keeps meaning the same file if the current folder changes
    // later.
    job.packagePath = AbsolutePath(a.package);
    job.baud = a.baud;
    job.downloadBaud = a.downloadBaud;
    job.autoRestart = a.autoRestart;
    job.reboot = a.reboot;
    job.trust = SystemTrustSettings(a.trust);
    return check;
}

}  // namespace qxv
