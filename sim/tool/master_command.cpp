// qx-vantorix-sim master: a master-family board on a pseudo-terminal.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "sim/master_board.h"
#include "sim/tool/sim_command.h"

namespace qxv::simtool {

namespace {

std::atomic<bool> gReset{false};

void OnResetSignal(int) {
    gReset = true;
}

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
};

// What the board has done since the last look, one line per event.
void PrintNews(const MasterBoardRecord& now, const MasterBoardRecord& before) {
    if (now.daemonComplete && (!before.daemonComplete || now.daemon != before.daemon)) {
        std::printf("master: daemon program received (%zu bytes with filling)\n",
                    now.daemon.size());
    }
    for (size_t i = before.commands.size(); i < now.commands.size(); ++i) {
        std::printf("master: command \"%s\"\n", now.commands[i].c_str());
    }
    for (size_t i = 0; i < now.modules.size(); ++i) {
        const bool wasComplete = i < before.modules.size() && before.modules[i].complete;
        if (now.modules[i].complete && !wasComplete) {
            std::printf("master: module %zu received (%zu bytes with filling)\n", i + 1,
                        now.modules[i].data.size());
        }
    }
    if (now.prompts > before.prompts) {
        std::printf("master: boot prompt printed\n");
    }
    std::fflush(stdout);
}

int RunMaster(const MasterArgs& a) {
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

    MasterBoard board(options);
    if (!board.Start()) {
        std::fprintf(stderr, "master: cannot open a pseudo-terminal at %s\n", a.link.c_str());
        return 1;
    }
    std::signal(SIGUSR1, OnResetSignal);
    std::printf("master board on %s (%s); SIGUSR1 resets it\n", a.link.c_str(),
                board.DevicePath().c_str());
    std::fflush(stdout);

    MasterBoardRecord seen;
    while (!StopSignalled()) {
        if (gReset.exchange(false)) {
            board.Reset();
        }
        MasterBoardRecord now = board.Record();
        PrintNews(now, seen);
        seen = std::move(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    board.Stop();
    return 0;
}

const bool gRegistered = RegisterCommand(
    10, "master", "A master-family board (boot prompt and daemon program) on a pseudo-terminal",
    [](CLI::App& sub) -> CommandRunner {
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
        return [args] { return RunMaster(*args); };
    });

}  // namespace

}  // namespace qxv::simtool
