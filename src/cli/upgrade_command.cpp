// qx-vantorix-cli upgrade PACKAGE: one upgrade run from start-up to its end, with the
// same validation, configuration log, worker frame and engines as the window program;
// or several boards at once, each run the same way (a production line).

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/console.h"
#include "cli/event_writer.h"
#include "cli/package_digest.h"
#include "cli/screen_language.h"
#include "cli/station_view.h"
#include "cli/stop_signals.h"
#include "cli/summary_table.h"
#include "cli/terminal_board_view.h"
#include "cli/tool_notes.h"
#include "cli/verdict_line.h"
#include "core/app_info.h"
#include "core/file_path.h"
#include "core/message_box.h"
#include "core/run_log.h"
#include "core/text.h"
#include "net/socket_startup.h"
#include "package/package_image.h"
#include "package/package_trust.h"
#include "package/product.h"
#include "package/validate.h"
#include "serial/serial_driver.h"
#include "session/board_run.h"
#include "session/link_check.h"
#include "session/package_acceptance.h"
#include "session/record_keeper.h"
#include "session/station.h"
#include "session/station_profile.h"
#include "session/upgrade_options.h"
#include "session/upgrade_request.h"
#include "session/upgrade_target.h"
#include "session/verdict_words.h"

namespace qxv::cli {

namespace {

constexpr int kSignalPollMs = 50;

// The shared upgrade options and the command line tool's own.
struct UpgradeArgs : UpgradeOptions {
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    std::string station;  // --station FILE: the options are the profile's
};

// -q: the run's verdict in one line on standard output.
void PrintVerdict(const StationBoard& board) {
    const BoardResult& result = board.result;
    if (!result.ran) {
        return;  // refused before it ran: the refusal is on standard error
    }
    const RunOutcome& o = result.outcome;
    if (o.verdict == RunVerdict::kSucceeded) {
        std::puts("upgrade succeeded");
    } else {
        std::printf("upgrade %s at step %s\n", VerdictName(o.verdict), RunStepName(o.failedStep));
    }
    std::fflush(stdout);
}

// Reads the package once for every board (job.package: each board validates and sends
// that image) and, with several boards, refuses before any runs a package that no board
// could take; false with the reason on standard error. One board whose package is
// refused is refused by its own run, which logs why.
bool TakePackage(UpgradeJob& job, const std::vector<UpgradeTarget>& targets) {
    RunLog none;  // the boards' own logs record their validation
    std::vector<Link> links;
    for (const UpgradeTarget& target : targets) {
        links.push_back(target.link);
    }
    const PackageAcceptance accepted =
        AcceptPackage(job.packagePath, nullptr, job.trust, links, &none);
    job.package = accepted.image;
    if (targets.size() <= 1) {
        return true;
    }
    switch (accepted.refusal) {
        case PackageAcceptance::Refusal::kNone:
            return true;
        case PackageAcceptance::Refusal::kCannotOpen:
            std::fprintf(stderr, "qx-vantorix-cli: cannot open package '%s': %s\n",
                         EscapeUnprintable(job.packagePath).c_str(), accepted.openError.c_str());
            break;
        case PackageAcceptance::Refusal::kInvalid:
            // Why, as the message box would say it.
            ShowMessageBox(EscapeUnprintable(accepted.message.Shown()));
            break;
        case PackageAcceptance::Refusal::kUntrusted:
            std::fprintf(stderr, "qx-vantorix-cli: %s\n",
                         EscapeUnprintable(PackageRefusedNote(accepted.trust.reason)).c_str());
            break;
        case PackageAcceptance::Refusal::kLinkRefused:
            std::fprintf(stderr, "qx-vantorix-cli upgrade: %s\n",
                         EscapeUnprintable(accepted.link.message.Shown()).c_str());
            break;
    }
    return false;
}

// Every board that ended, grouped by target in the targets' order, each target's boards
// in the order they ran (one each without continuous mode).
std::vector<const StationBoard*> EndedInTargetOrder(const Station& station,
                                                    const std::vector<StationBoard>& ended) {
    std::vector<const StationBoard*> boards;
    for (const StationBoard* last : station.Boards()) {
        for (const StationBoard& board : ended) {
            if (board.index == last->index) {
                boards.push_back(&board);
            }
        }
    }
    return boards;
}

// The summary table of a station with several boards (in continuous mode of every board
// each slot took).
void PrintSummary(const Station& station, std::FILE* out, bool continuous) {
    std::vector<SummaryRow> rows;
    const std::vector<StationBoard> ended = station.EndedBoards();
    for (const StationBoard* board : EndedInTargetOrder(station, ended)) {
        const BoardResult& r = board->result;
        SummaryRow row;
        row.target = board->target->label;
        row.product = r.product.productName;
        row.result = VerdictName(r.outcome.verdict, board->started);
        row.seconds = board->seconds;
        row.bytesSent = r.outcome.bytesSent;
        row.rate = MeanRate(r.outcome, board->seconds);
        row.retries = r.outcome.blocksResent;
        // A stop ends every board the same way: the last line each showed says nothing.
        const bool stopped = r.outcome.verdict == RunVerdict::kStopped || !board->started;
        // The engines' lines as the screen shows them: in English when it is English.
        const bool english =
            DisplayLanguage() == Language::kEnglish && !r.outcome.failingLineEnglish.empty();
        row.endedBy = stopped   ? "stopped"
                      : english ? r.outcome.failingLineEnglish
                                : r.outcome.failingLine;
        rows.push_back(row);
    }
    std::string text = "\n" + SummaryTableText(rows);
    if (continuous) {
        // The slots' own counts (a board that never started is neither).
        int done = 0;
        int failed = 0;
        for (const StationBoard* slot : station.Boards()) {
            done += slot->done;
            failed += slot->failed;
        }
        text += Say(TextId::kStationSlotCounts, done, failed).In(NotesLanguage()) + "\n";
    }
    std::fputs(text.c_str(), out);
    std::fflush(out);
}

// 0 when every board succeeded, 1 otherwise; a run of one board keeps its own code (2
// for a refused package).
int StationExitCode(const Station& station, bool several) {
    int code = kExitOk;
    const std::vector<StationBoard> ended = station.EndedBoards();
    for (const StationBoard* board : EndedInTargetOrder(station, ended)) {
        if (!several && board->result.refused) {
            return kExitUsage;
        }
        if (!board->result.Succeeded()) {
            code = kExitFailed;
        }
    }
    return code;
}

// The record of every board; a row that cannot be written is said with note.
std::unique_ptr<RecordKeeper> MakeRecordKeeper(const std::string& path, const UpgradeJob& job,
                                               const std::string& sha256, bool several, bool alone,
                                               std::function<void(const std::string&)> note) {
    auto records = std::make_unique<RecordKeeper>(path, job, sha256, QXV_VERSION, several);
    records->onError = [path, alone, note](const StationBoard& board, const std::string& error) {
        note(alone ? Format("qx-vantorix-cli: cannot write the record to %s: %s", path.c_str(),
                            error.c_str())
                   : Format("qx-vantorix-cli: cannot write the record of %s to %s: %s",
                            board.target->label.c_str(), path.c_str(), error.c_str()));
    };
    return records;
}

// Every target's board as one station, with the views the options ask for: on a terminal
// the lines (prefixed when several boards run) above a live line per board; else the lines
// and plain progress lines of a run on its own, the prefixed lines of several, or JSON
// events; the tool's notes, the record, and the summary or the verdict.
int RunBoards(const UpgradeArgs& a, const UpgradeJob& job,
              const std::vector<UpgradeTarget>& targets, const std::string& sha256) {
    const bool several = targets.size() > 1;
    const bool alone = !several && !a.json;
    StationOptions options;
    options.tagLogNames = several;
    options.jobs = a.jobs;
    options.logDir = a.logDir;
    options.continuous = a.continuous;
    Station station(job, targets, options);
    // Every board's run log is made before any board runs: one that cannot be made
    // refuses the run, as a record that cannot be written does.
    std::string logName;
    std::string logError;
    if (!station.CreateRunLogs(&logName, &logError)) {
        std::fprintf(stderr, "qx-vantorix-cli upgrade: cannot create the run log %s: %s\n",
                     EscapeUnprintable(logName).c_str(), logError.c_str());
        return kExitUsage;
    }

    // The live view keeps the notes clear of itself. A run on its own has one on a
    // terminal unless -q, and ends with a verdict line there.
    const bool terminal = StandardErrorIsTerminal();
    const bool liveView = !a.json && terminal && (several || !a.quiet);
    const bool verdictLine = alone && liveView;
    std::unique_ptr<TerminalBoardView> plain;
    StationView view(stdout, liveView ? stderr : nullptr, a.continuous);
    std::function<void(const std::string&)> note = [&view](const std::string& text) {
        view.Note(text);
    };
    if (alone && !liveView) {
        plain = std::make_unique<TerminalBoardView>(a.quiet);
        note = [&plain](const std::string& text) { plain->Note(text); };
        station.AddObserver(*plain);
    }
    StationLines lines(view, a.quiet, several);
    if (!a.json && (several || liveView)) {
        station.AddObserver(lines);
    }
    SlotWaitLines waits(view, several);
    if (a.continuous && !a.json && !a.quiet) {
        station.AddObserver(waits);
    }
    ToolNotes notes(!several, note, !verdictLine);
    station.AddObserver(notes);
    EventWriter writer(stdout);
    StationEvents events(writer, job.packagePath, targets.size());
    if (a.json) {
        station.AddObserver(events);
    }
    std::unique_ptr<RecordKeeper> records;
    if (!a.report.empty()) {
        records = MakeRecordKeeper(a.report, job, sha256, several, alone, note);
        station.AddObserver(*records);
    }

    StopSignals signals;
    station.Run([&signals] { return signals.Raised(); });
    view.Close();
    if (alone && a.quiet) {
        PrintVerdict(*station.Boards()[0]);
    }
    if (verdictLine && station.Boards()[0]->result.ran) {
        const StationBoard& board = *station.Boards()[0];
        std::fprintf(stderr, "%s\n",
                     VerdictLineText(board.result.outcome, board.seconds,
                                     board.result.explanation.In(NotesLanguage()), NotesLanguage())
                         .c_str());
        std::fflush(stderr);
    }
    if (several || a.continuous) {
        PrintSummary(station, a.json ? stderr : stdout, a.continuous);
    }
    int code = StationExitCode(station, several);
    if (records && records->Failed() && code == kExitOk) {
        code = kExitFailed;
    }
    // Stopped by a signal: the status a shell expects (the run took its failure ending).
    // A continuous run ends only so, whatever its boards did.
    return (code != kExitOk || a.continuous) && signals.ExitStatus() != 0 ? signals.ExitStatus()
                                                                          : code;
}

int RunUpgradeCommand(const UpgradeArgs& a) {
    CheckedUpgrade upgrade;
    const RequestCheck check = CheckUpgradeOptions(a, &upgrade);
    if (check.refusal == RequestCheck::Refusal::kSockets) {
        std::fprintf(stderr, "qx-vantorix-cli: %s\n", check.problem.c_str());
        return kExitFailed;
    }
    if (!check.Accepted()) {
        std::fprintf(stderr, "qx-vantorix-cli upgrade: %s\n", check.problem.c_str());
        return kExitUsage;
    }
    UpgradeJob& job = upgrade.job;
    job.verbose = a.verbose;
    const std::vector<UpgradeTarget>& targets = upgrade.targets;

    if (!TakePackage(job, targets)) {
        return kExitUsage;
    }
    std::string sha256;
    if (!a.report.empty() && job.package != nullptr) {
        sha256 = job.package->Sha256Hex();  // of the bytes every board is sent
    } else if (!a.report.empty()) {
        // A refused package is still named by its digest in the refusal's record.
        std::string error;
        if (!Sha256OfFile(job.packagePath, &sha256, &error) && targets.size() > 1) {
            std::fprintf(stderr, "qx-vantorix-cli: cannot read package '%s': %s\n",
                         EscapeUnprintable(job.packagePath).c_str(), error.c_str());
            return kExitUsage;
        }
    }
    return RunBoards(a, job, targets, sha256);
}

// The upgrade subcommand's help after its options: the run logs, the output, the exit codes.
std::string UpgradeFooter() {
    return "Writes the run log QX_Vantorix_LogYYYYMMDDhhmmss.txt in the current directory (or\n"
           "--log-dir)\n"
           "(QX_Vantorix_LogYYYYMMDDhhmmss_2.txt, _3, ... when that name is taken); with several\n"
           "targets one log per board, QX_Vantorix_LogYYYYMMDDhhmmss_<target>.txt, each line on\n"
           "standard output prefixed with its [target], and a summary table at the end.\n"
           "A failed run is explained on standard error: the step, how long the tool waited\n"
           "and what to try. On a terminal a run on its own shows a live line there (step,\n"
           "bar, rate, time left) and ends with one verdict line that says why; when standard\n"
           "error is no terminal, progress comes as plain lines there (every 10 %, with\n"
           "bytes, rate and time left).\n" +
           std::string(kStopKeysText) +
           " stops every board through its failure ending.\n"
           "Exit codes: 0 every upgrade succeeded, 1 an upgrade failed or a record could not be\n"
           "written (a serial device that does not open is named with the reason and what to\n"
           "do), 2 usage error (an option that does not apply to the links, the same board\n"
           "twice, TCP for a master-family product, a --log-dir that is no directory, a run\n"
           "log that cannot be created) or\n"
           "refused package, " +
           kStopExitStatusesText +
           ".\n"
           "--station FILE takes the package, the boards and their options from a station\n"
           "profile (as the station window saves it); beside it only --json, -q and -v.\n"
           "Examples:\n"
           "  qx-vantorix-cli upgrade --port /dev/ttyUSB0 firmware.pkg\n"
           "  qx-vantorix-cli upgrade --tcp 192.168.1.20 --reboot firmware.pkg\n"
           "  qx-vantorix-cli upgrade --station line-3.station";
}

const bool kRegistered = RegisterCommand(
    30, "upgrade",
    "Upgrade receiver boards with a package, over serial ports or TCP, one or several at once",
    [](CLI::App& sub) -> CommandRunner {
        auto a = std::make_shared<UpgradeArgs>();
        std::function<void()> noteGiven = AddUpgradeOptions(sub, *a, [&sub, a] {
            sub.add_flag("--json", a->json,
                         "Newline-delimited JSON events on standard output instead of the lines "
                         "(docs/json-events.md)");
        });
        CLI::Option* quiet =
            sub.add_flag("-q,--quiet", a->quiet,
                         "Show only errors and the verdict (no engine lines, no progress)");
        sub.add_flag("-v,--verbose", a->verbose,
                     "Also show the lines that otherwise go to the run log only")
            ->excludes(quiet);
        AddStationOption(sub, a->station);
        sub.footer(UpgradeFooter());
        return [a, noteGiven, &sub] {
            noteGiven();
            if (!a->station.empty()) {
                // The profile's station, with this run's own output options.
                StationProfile profile;
                std::string problem;
                if (!OpenStationOption(sub, a->station, &profile, &problem)) {
                    std::fprintf(stderr, "qx-vantorix-cli upgrade: %s\n",
                                 EscapeUnprintable(problem).c_str());
                    return kExitUsage;
                }
                static_cast<UpgradeOptions&>(*a) = profile.options;
            }
            return RunUpgradeCommand(*a);
        };
    });

}  // namespace

}  // namespace qxv::cli
