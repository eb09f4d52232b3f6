// qx-vantorix-sim master: a master-family board on a pseudo-terminal.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/master_board.h"
#include "sim/tool/board_count.h"
#include "sim/tool/sim_command.h"

namespace qxv::simtool {

namespace {

// Runs one or more master boards in one process and reports what happens to them. The registration
// at the end binds the options to a MasterArgs. RunMaster turns that into board options, starts
// the boards and polls them about every 50 ms until a stop signal. Each poll takes a board's
// record, and PrintNews prints how it differs from the previous one. SIGUSR1 raises a flag that
// the same loop turns into a reset of the boards.
std::atomic<bool> gReset{false};

void OnResetSignal(int) {
    gReset = true;
}

// CLI11 writes straight into these fields, and a field keeps its initialiser when its option is
// absent. Zero in nakModule or silentLoadModule leaves that fault off, since modules are numbered
// from 1.
struct MasterArgs {
    std::string link;
    std::string name = "KA842";
    bool nameCrLf = false;
    bool noBootPrompt = false;
    bool versionError = false;
    int nakModule = 0;
    int silentLoadModule = 0;
    bool noResetAnswer = false;
    int startRepeatMs = 1000;
    int flashMs = 200;
    BoardCount boards;
};

// What the board has done since the last look, one line per event.
// who: "master", or "master 3" for the third of several boards.
void PrintNews(const std::string& who, const MasterBoardRecord& now,
               const MasterBoardRecord& before) {
    const char* w = who.c_str();
    // Comparing the bytes as well catches a different program that completed between two looks.
    // The same program sent again is reported if a look in between saw daemonComplete false.
    if (now.daemonComplete && (!before.daemonComplete || now.daemon != before.daemon)) {
        std::printf("%s: daemon program received (%zu bytes with filling)\n", w, now.daemon.size());
    }
    // The old size is the number of commands already printed: with 2 before and 5 now, indices 2
    // to 4 are printed. This relies on the list growing at its end.
    for (size_t i = before.commands.size(); i < now.commands.size(); ++i) {
        std::printf("%s: command \"%s\"\n", w, now.commands[i].c_str());
    }
    // The new record may hold more modules than the old one, so the index is checked before the
    // old entry is read. A module without an old entry counts as not complete before.
    for (size_t i = 0; i < now.modules.size(); ++i) {
        const bool wasComplete = i < before.modules.size() && before.modules[i].complete;
        if (now.modules[i].complete && !wasComplete) {
            std::printf("%s: module %zu received (%zu bytes with filling)\n", w, i + 1,
                        now.modules[i].data.size());
        }
    }
    // Several prompts between two looks give a single line.
    if (now.prompts > before.prompts) {
        std::printf("%s: boot prompt printed\n", w);
    }
    std::fflush(stdout);
}

// Returns 2 when --fault-on does not fit --count, 1 when a board cannot start, and 0 after a stop
// signal.
int RunMaster(const MasterArgs& a) {
    if (const std::string problem = a.boards.Problem(); !problem.empty()) {
        std::fprintf(stderr, "master: %s\n", problem.c_str());
        return 2;
    }
    MasterBoardOptions options;
    options.linkPath = a.link;
    options.boardName = a.name;
    options.nameEnd = a.nameCrLf ? "\r\n" : "\n";
    options.bootPrompt = !a.noBootPrompt;
    options.versionError = a.versionError;
    options.nakModule = a.nakModule;
    options.silentLoadModule = a.silentLoadModule;
    options.answerReset = !a.noResetAnswer;
    options.startRepeatMs = a.startRepeatMs;
    options.flashMs = a.flashMs;

    // The fault switches go to the board --fault-on names, or to every board.
    MasterBoardOptions sound = options;
    // Undoes just the switches that --fault-on hands out. The name, the start repeat and the flash
    // time stay as given for every board. A new fault option must be reset here too, or it would
    // reach the sound boards.
    sound.nameEnd = "\n";
    sound.bootPrompt = true;
    sound.versionError = false;
    sound.nakModule = sound.silentLoadModule = 0;
    sound.answerReset = true;

    std::vector<std::unique_ptr<MasterBoard>> boards;
    for (int i = 1; i <= a.boards.count; ++i) {
        // With --count 3 --fault-on 2, boards 1 and 3 get sound and board 2 gets options. The link
        // is then set per board, because both sets still carry the plain path.
        MasterBoardOptions o = a.boards.FaultsFor(i) ? options : sound;
        o.linkPath = a.boards.LinkFor(a.link, i);
        boards.push_back(std::make_unique<MasterBoard>(o));
        if (!boards.back()->Start()) {
            std::fprintf(stderr, "master: cannot open a pseudo-terminal at %s\n",
                         o.linkPath.c_str());
            return 1;
        }
    }
    // Until this call SIGUSR1 has its default action, which ends the process. The lines printed
    // below therefore also tell a script that it may send the signal.
    std::signal(SIGUSR1, OnResetSignal);
    for (size_t i = 0; i < boards.size(); ++i) {
        std::printf("master board%s on %s (%s); SIGUSR1 resets %s\n",
                    a.boards.NameOf(static_cast<int>(i) + 1).c_str(),
                    a.boards.LinkFor(a.link, static_cast<int>(i) + 1).c_str(),
                    boards[i]->DevicePath().c_str(), a.boards.Several() ? "every board" : "it");
    }
    std::fflush(stdout);

    // Empty records to start from, so the first look reports whatever happened since the boards
    // started.
    std::vector<MasterBoardRecord> seen(boards.size());
    while (!StopSignalled()) {
        // Reads and clears the flag in one step, so a signal that comes during the round is kept
        // for the next. It is read once per round, outside the inner loop, so that every board
        // sees the same request.
        const bool reset = gReset.exchange(false);
        for (size_t i = 0; i < boards.size(); ++i) {
            if (reset) {
                boards[i]->Reset();
            }
            MasterBoardRecord now = boards[i]->Record();
            PrintNews("master" + a.boards.NameOf(static_cast<int>(i) + 1), now, seen[i]);
            seen[i] = std::move(now);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& board : boards) {
        board->Stop();
    }
    return 0;
}

// The initialiser runs before main, which puts the command into the registry; the bool merely
// gives the call a place to stand.
const bool gRegistered = RegisterCommand(
    10, "master", "A master-family board (boot prompt and daemon program) on a pseudo-terminal",
    [](CLI::App& sub) -> CommandRunner {
        // Shared because this lambda returns before parsing starts: CLI11 keeps references to the
        // fields, and the runner's copy of the pointer keeps them alive until it reads them.
        auto args = std::make_shared<MasterArgs>();
        sub.add_option("--link", args->link, "Symlink to create for the board's serial device")
            ->required();
        sub.add_option("--name", args->name, "Product name the board reports")
            ->capture_default_str();
        sub.add_flag("--name-crlf", args->nameCrLf,
                     "End the version reply with CR LF instead of LF (the name never matches)");
        sub.add_flag("--no-boot-prompt", args->noBootPrompt,
                     "Never print the boot prompt nor answer anything");
        sub.add_flag("--version-error", args->versionError,
                     "Answer the version query with the error word");
        sub.add_option("--nak-module", args->nakModule,
                       "NAK every block of module N (1-based) until the sender gives up");
        sub.add_option("--no-load-answer", args->silentLoadModule,
                       "Receive module N (1-based) but never confirm it");
        sub.add_flag("--no-reset-answer", args->noResetAnswer,
                     "Restart on the reset command without answering it");
        sub.add_option("--start-repeat-ms", args->startRepeatMs,
                       "How often the board repeats its XMODEM start request")
            ->capture_default_str();
        sub.add_option("--flash-ms", args->flashMs,
                       "How long the board stores a module before it confirms it")
            ->capture_default_str();
        args->boards.AddOptions(sub, "board", "a --link PATH becomes PATH-1 ... PATH-N",
                                "--name-crlf, --no-boot-prompt, --version-error, --nak-module, "
                                "--no-load-answer, --no-reset-answer");
        return [args] { return RunMaster(*args); };
    });

}  // namespace

}  // namespace qxv::simtool
