// qx-vantorix-cli upgrade PACKAGE: one upgrade run from start-up to its end, with the
// same validation, configuration log, worker frame and engines as the window program;
// or several boards at once, each run the same way (a production line).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/baud_rates.h"
#include "cli/board_record.h"
#include "cli/board_run.h"
#include "cli/cli_command.h"
#include "cli/console.h"
#include "cli/package_digest.h"
#include "cli/station.h"
#include "cli/stop_signals.h"
#include "cli/terminal_target.h"
#include "cli/upgrade_target.h"
#include "core/app_info.h"
#include "core/file_path.h"
#include "core/run_log.h"
#include "core/text.h"
#include "engines/upgrade_worker.h"
#include "net/socket_startup.h"
#include "package/product.h"
#include "package/validate.h"
#include "serial/serial_driver.h"

namespace qxv::cli {

namespace {

constexpr int kSignalPollMs = 50;

struct UpgradeArgs {
    std::string package;
    std::vector<std::string> ports;
    std::vector<std::string> tcps;  // an empty --tcp "" is one of them
    std::string baud;
    std::string downloadBaud;
    bool autoRestart = false;
    bool reboot = false;
    int jobs = 0;
    bool json = false;
    std::string report;
    bool quiet = false;
    bool verbose = false;
    std::string logDir;
    // Which options the command line gave.
    bool baudGiven = false;
    bool downloadBaudGiven = false;
};

// The longest port name the serial driver's field holds; a longer one is never cut.
constexpr size_t kMaxPortNameBytes = sizeof(SerialConfig::portName) - 1;

// What is wrong with the options for the links they choose, or empty. Checked before
// anything runs. Options of one link need at least one target on that link.
std::string LinkOptionProblem(const UpgradeArgs& a) {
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

// Runs the worker that Start would create until its run has ended, passing a stop
// signal on as a stop request. Returns how the run ended.
RunOutcome RunWorker(UpgradeWorker& worker, TerminalTarget& target, const StopSignals& signals) {
    worker.PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStart);
    bool stopAsked = false;
    while (!worker.WaitRunFinished(kSignalPollMs)) {
        if (signals.Raised() && !stopAsked) {
            stopAsked = true;
            target.Note("qx-vantorix-cli: stopping the upgrade ...");
            worker.RequestStop();
        }
    }
    // The serial paths end their thread themselves; the TCP path leaves it idle.
    worker.PostQuit();
    worker.Join();
    return worker.Outcome();
}

// A run on its own says the tool's words plainly on standard error; the progress bar
// ends its line when the worker has ended.
class TerminalConsole final : public BoardConsole {
  public:
    explicit TerminalConsole(TerminalTarget& target) : target_(target) {}
    void Note(const std::string& text) override { target_.Note(text); }
    void WorkerEnded() override { target_.Finish(); }

  private:
    TerminalTarget& target_;
};

// The record of a run on its own, appended to path; false when it could not be written.
bool AppendRecord(const std::string& path, const UpgradeJob& job, const UpgradeTarget& target,
                  const BoardResult& result, const std::string& sha256) {
    BoardRecord record;
    record.start = result.begin;
    record.end = result.end;
    record.target = target.label;
    record.package = std::filesystem::path(job.packagePath).filename().string();
    record.packageSha256 = sha256;
    record.product = result.product.productName;
    record.family = result.product.family == kFamilyMaster  ? "master"
                    : result.product.family == kFamilySlave ? "slave"
                                                            : "";
    record.toolVersion = QXV_VERSION;
    record.durationSeconds = std::chrono::duration<double>(result.end - result.begin).count();
    record.bytesSent = result.outcome.bytesSent;
    record.blocksResent = result.outcome.blocksResent;
    record.timeouts = result.outcome.answerTimeouts;
    record.verdict = result.outcome.verdict == RunVerdict::kSucceeded ? "succeeded"
                     : result.outcome.verdict == RunVerdict::kStopped ? "stopped"
                                                                      : "failed";
    record.failingLine = result.outcome.failingLine;
    record.runLog = result.logFile;
    std::string error;
    if (!RecordFile(path).Append(record, &error)) {
        std::fprintf(stderr, "qx-vantorix-cli: cannot write the record to %s: %s\n", path.c_str(),
                     error.c_str());
        return false;
    }
    return true;
}

// The run log's name in the --log-dir directory (the current one by default).
std::string LogPath(const std::string& logDir, const std::string& name) {
    return logDir.empty() ? name : (std::filesystem::path(logDir) / name).string();
}

// -q: the run's verdict in one line on standard output.
void PrintVerdict(const BoardResult& result) {
    if (!result.ran) {
        return;  // refused before it ran: the refusal is on standard error
    }
    const RunOutcome& o = result.outcome;
    if (o.verdict == RunVerdict::kSucceeded) {
        std::puts("upgrade succeeded");
    } else {
        std::printf("upgrade %s at step %s\n",
                    o.verdict == RunVerdict::kStopped ? "stopped" : "failed",
                    RunStepName(o.failedStep));
    }
    std::fflush(stdout);
}

// One board, its lines and progress bar on the terminal as they always were; progress
// as plain lines on standard error when that is no terminal.
int RunOneBoard(const UpgradeArgs& a, const UpgradeJob& job, const UpgradeTarget& target) {
    StopSignals signals;
    const bool terminalErr = StandardErrorIsTerminal();
    TerminalTarget terminal(stdout, terminalErr && !a.quiet ? stderr : nullptr);
    terminal.SetQuiet(a.quiet);
    TerminalConsole console(terminal);
    BoardRun board(job, target, RunLog::Instance(),
                   LogPath(a.logDir, RunLogFileName(std::chrono::system_clock::now())), terminal,
                   console);
    if (!terminalErr && !a.quiet) {
        terminal.SetProgressLines(stderr, [&board] {
            const BoardSample sample = board.Sample();
            return std::make_pair(sample.bytesDone, sample.bytesTotal);
        });
    }
    std::string sha256;
    if (!a.report.empty()) {
        board.onAccepted = [&](const ProductInfo&) {
            std::string error;
            if (!Sha256OfFile(job.packagePath, &sha256, &error)) {
                sha256.clear();
            }
        };
    }
    const BoardResult result = board.Run([&terminal, &signals](UpgradeWorker& worker) {
        return RunWorker(worker, terminal, signals);
    });
    if (a.quiet) {
        PrintVerdict(result);
    }
    int code = result.exitCode;
    // A refused package ran nothing: there is nothing to record.
    if (!a.report.empty() && code != kExitUsage &&
        !AppendRecord(a.report, job, target, result, sha256) && code == kExitOk) {
        code = kExitFailed;
    }
    // Stopped by a signal: the status a shell expects (the run took its failure ending).
    if (code != kExitOk && signals.ExitStatus() != 0) {
        code = signals.ExitStatus();
    }
    return code;
}

// Refuses, before any board runs, a package that no board could take; false with the
// reason on standard error.
bool PackageFitsEveryTarget(const UpgradeJob& job, const std::vector<UpgradeTarget>& targets) {
    RunLog none;  // the boards' own logs record their validation
    ProductInfo product;
    std::string openError;
    const int32_t validation =
        ValidatePackage(job.packagePath, product, nullptr, &openError, &none);
    if (validation == kPackageCannotOpen) {
        std::fprintf(stderr, "qx-vantorix-cli: cannot open package '%s': %s\n",
                     job.packagePath.c_str(), openError.c_str());
        return false;
    }
    if (validation < 0) {
        return false;  // the validation has put its message on standard error
    }
    for (const UpgradeTarget& target : targets) {
        if (target.tcp && product.family != kFamilySlave) {
            std::fprintf(
                stderr, "qx-vantorix-cli upgrade: %s\n",
                Format(kTcpRefusedFormat, EscapeUnprintable(product.productName).c_str()).c_str());
            return false;
        }
    }
    return true;
}

int RunUpgradeCommand(const UpgradeArgs& a) {
    const std::string problem = LinkOptionProblem(a);
    if (!problem.empty()) {
        std::fprintf(stderr, "qx-vantorix-cli upgrade: %s\n", problem.c_str());
        return kExitUsage;
    }
    std::vector<UpgradeTarget> targets;
    std::string targetProblem;
    if (!MakeUpgradeTargets(a.ports, a.tcps, &targets, &targetProblem)) {
        std::fprintf(stderr, "qx-vantorix-cli upgrade: %s\n", targetProblem.c_str());
        return kExitUsage;
    }
    std::error_code dirError;
    if (!a.logDir.empty() && !std::filesystem::is_directory(a.logDir, dirError)) {
        std::fprintf(stderr, "qx-vantorix-cli upgrade: --log-dir '%s' is not a directory\n",
                     a.logDir.c_str());
        return kExitUsage;
    }
    RecordFile::Kind kind;
    if (!a.report.empty() && !RecordFile::KindFor(a.report, &kind)) {
        std::fprintf(stderr,
                     "qx-vantorix-cli upgrade: --report wants a file ending in .csv or .jsonl, not "
                     "'%s'\n",
                     a.report.c_str());
        return kExitUsage;
    }

    if (!StartSockets()) {
        std::fprintf(stderr, "qx-vantorix-cli: %s\n", kMsgSocketsFailed);
        return kExitFailed;
    }

    UpgradeJob job;
    job.packagePath = AbsolutePath(a.package);
    job.baud = a.baud;
    job.downloadBaud = a.downloadBaud;
    job.autoRestart = a.autoRestart;
    job.reboot = a.reboot;
    job.verbose = a.verbose;

    if (targets.size() == 1 && !a.json) {
        return RunOneBoard(a, job, targets[0]);
    }

    StationOptions options;
    options.json = a.json;
    options.several = targets.size() > 1;
    options.jobs = a.jobs;
    options.reportPath = a.report;
    options.toolVersion = QXV_VERSION;
    options.quiet = a.quiet;
    options.logDir = a.logDir;
    if (options.several && !PackageFitsEveryTarget(job, targets)) {
        return kExitUsage;
    }
    if (!a.report.empty()) {
        std::string error;
        if (!Sha256OfFile(job.packagePath, &options.packageSha256, &error) && options.several) {
            std::fprintf(stderr, "qx-vantorix-cli: cannot read package '%s': %s\n",
                         job.packagePath.c_str(), error.c_str());
            return kExitUsage;
        }
    }
    StopSignals signals;
    const int code = RunStation(job, targets, options, [&signals] { return signals.Raised(); });
    return code != kExitOk && signals.ExitStatus() != 0 ? signals.ExitStatus() : code;
}

const bool kRegistered = RegisterCommand(
    30, "upgrade",
    "Upgrade receiver boards with a package, over serial ports or TCP, one or several at once",
    [](CLI::App& sub) -> CommandRunner {
        auto a = std::make_shared<UpgradeArgs>();
        sub.add_option("PACKAGE", a->package, "Upgrade package file")->required();
        CLI::Option_group* link = sub.add_option_group("link", "How the PC reaches the receivers");
        link->add_option("--port", a->ports,
                         "Serial port: COMn, a device path, or a name under /dev/ (repeat for "
                         "several boards)")
            ->allow_extra_args(false);
        link->add_option("--tcp", a->tcps,
                         "Receiver's upgrade service, HOST[:PORT] (port 3453; repeat for several "
                         "receivers)")
            ->allow_extra_args(false);
        link->require_option(1, 0);
        CLI::Option* baud =
            sub.add_option("--baud", a->baud, "Communication baud rate (else the package's)")
                ->check(CLI::IsMember(kCommRates));
        CLI::Option* downloadBaud =
            sub.add_option("--download-baud", a->downloadBaud,
                           "Download baud rate of slave-family boards (else the package's)")
                ->check(CLI::IsMember(kDownloadRates));
        sub.add_flag("--auto-restart", a->autoRestart,
                     "Restart a slave-family board by command instead of asking for a power "
                     "cycle (serial only)");
        sub.add_flag("--reboot", a->reboot, "Restart the receiver after a TCP upgrade (TCP only)");
        sub.add_option("--jobs", a->jobs,
                       "Boards upgraded at once (default: every serial board, and 8 TCP "
                       "receivers)")
            ->check(CLI::Range(1, 1024));
        sub.add_flag("--json", a->json,
                     "Newline-delimited JSON events on standard output instead of the lines "
                     "(docs/json-events.md)");
        sub.add_option("--report", a->report,
                       "Append one record per board to FILE (.csv with a header row, or .jsonl)");
        sub.add_option("--log-dir", a->logDir,
                       "Directory for the run logs (default: the current directory)");
        CLI::Option* quiet =
            sub.add_flag("-q,--quiet", a->quiet,
                         "Show only errors and the verdict (no engine lines, no progress)");
        sub.add_flag("-v,--verbose", a->verbose,
                     "Also show the lines that otherwise go to the run log only")
            ->excludes(quiet);
        sub.footer(
            "Writes the run log QX_Vantorix_LogYYYYMMDDhhmmss.txt in the current directory (or\n"
            "--log-dir)\n"
            "(QX_Vantorix_LogYYYYMMDDhhmmss_2.txt, _3, ... when that name is taken); with several\n"
            "targets one log per board, QX_Vantorix_LogYYYYMMDDhhmmss_<target>.txt, each line on\n"
            "standard output prefixed with its [target], and a summary table at the end.\n"
            "A failed run is explained on standard error: the step, how long the tool waited\n"
            "and what to try. When standard error is no terminal, progress comes as plain\n"
            "lines there (every 10 %, with bytes, rate and time left).\n"
            "Ctrl-C or SIGTERM stops every board through its failure ending.\n"
            "Exit codes: 0 every upgrade succeeded, 1 an upgrade failed or a record could not be\n"
            "written (a serial device that does not open is named with the reason and what to\n"
            "do), 2 usage error (an option that does not apply to the links, the same board\n"
            "twice, TCP for a master-family product, a --log-dir that is no directory) or\n"
            "refused package, 130 stopped by Ctrl-C (SIGINT), 143 stopped by SIGTERM.\n"
            "Examples:\n"
            "  qx-vantorix-cli upgrade --port /dev/ttyUSB0 firmware.pkg\n"
            "  qx-vantorix-cli upgrade --tcp 192.168.1.20 --reboot firmware.pkg");
        return [a, baud, downloadBaud] {
            a->baudGiven = baud->count() > 0;
            a->downloadBaudGiven = downloadBaud->count() > 0;
            return RunUpgradeCommand(*a);
        };
    });

}  // namespace

}  // namespace qxv::cli
