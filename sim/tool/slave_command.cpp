// qx-vantorix-sim slave: a slave-family board on a pseudo-terminal.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sim/slave_board.h"
#include "sim/tool/board_count.h"
#include "sim/tool/sim_command.h"

namespace qxv::simtool {

namespace {

// Runs one or more slave boards in one process and prints their events. RunSlave maps the parsed
// SlaveArgs to board options, loads the expected package if one is named, opens every board, then
// starts them. Its loop polls about every 50 ms until a stop signal, printing the events that were
// added since the last pass. SIGUSR1 raises a flag that the loop turns into a power cycle of all
// boards.
std::atomic<bool> gPowerCycle{false};

void OnPowerCycleSignal(int) {
    gPowerCycle = true;
}

// Filled by CLI11 during parsing and read by RunSlave afterwards. An empty expect means that no
// package file is loaded.
struct SlaveArgs {
    std::string link;
    bool notProductMode = false;
    bool silent = false;
    bool splitBanner = false;
    bool zeroInBanner = false;
    bool fail = false;
    bool noVerdict = false;
    int flashMs = 2000;
    int blockDelayMs = 0;
    std::string expect;
    BoardCount boards;
};

// Returns 2 when --fault-on does not fit --count, 1 when the package file or a pseudo-terminal
// cannot be opened, and 0 after a stop signal.
int RunSlave(const SlaveArgs& a) {
    if (const std::string problem = a.boards.Problem(); !problem.empty()) {
        std::fprintf(stderr, "slave: %s\n", problem.c_str());
        return 2;
    }
    SlaveBoardOptions options;
    options.productMode = !a.notProductMode;
    options.silent = a.silent;
    options.splitBanner = a.splitBanner;
    options.zeroInBanner = a.zeroInBanner;
    // --no-verdict wins when --fail is given too: the result is then kNone, not kFailed.
    options.verdict = a.noVerdict ? SlaveBoardOptions::Verdict::kNone
                      : a.fail    ? SlaveBoardOptions::Verdict::kFailed
                                  : SlaveBoardOptions::Verdict::kSucceed;
    options.flashMs = a.flashMs;
    options.blockDelayMs = a.blockDelayMs;
    if (!a.expect.empty()) {
        std::ifstream in(a.expect, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "slave: cannot read %s\n", a.expect.c_str());
            return 1;
        }
        // Loaded before the options are copied into sound, so boards without faults carry the
        // expected image as well.
        options.expectedImage.assign(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
    }
    // The fault switches go to the board --fault-on names, or to every board.
    SlaveBoardOptions sound = options;
    // Clears the switches that --fault-on hands out and nothing else. --not-product-mode, the two
    // delays and the expected image are ordinary settings and stay in force on every board.
    sound.silent = sound.splitBanner = sound.zeroInBanner = false;
    sound.verdict = SlaveBoardOptions::Verdict::kSucceed;

    std::vector<std::unique_ptr<SlaveBoard>> boards;
    for (int i = 1; i <= a.boards.count; ++i) {
        const std::string link = a.boards.LinkFor(a.link, i);
        boards.push_back(SlaveBoard::Open(a.boards.FaultsFor(i) ? options : sound, link));
        // Open reports failure with a null pointer, so this check must come before any use of the
        // board. Start is left to a second loop: if board 3 of 4 cannot be opened, the command
        // ends before boards 1 and 2 were started.
        if (!boards.back()) {
            std::fprintf(stderr, "slave: cannot open a pseudo-terminal at %s\n", link.c_str());
            return 1;
        }
    }
    // Installed before the first Start and before the lines that announce the signal. Earlier than
    // this, SIGUSR1 would end the process by its default action.
    std::signal(SIGUSR1, OnPowerCycleSignal);
    for (size_t i = 0; i < boards.size(); ++i) {
        boards[i]->Start();
        std::printf("slave board%s on %s (%s); SIGUSR1 power-cycles %s\n",
                    a.boards.NameOf(static_cast<int>(i) + 1).c_str(), boards[i]->PortName().c_str(),
                    boards[i]->DevicePath().c_str(), a.boards.Several() ? "every board" : "it");
    }
    std::fflush(stdout);

    // For each board, the number of events already printed, which is also the index of the next
    // one. With 4 shown and 6 in the list, entries 4 and 5 are printed and the count becomes 6.
    // This holds as long as the list grows at its end.
    std::vector<size_t> shown(boards.size(), 0);
    while (!StopSignalled()) {
        // Taken once per pass so that all boards get the same request. Several signals within one
        // pass merge into one power cycle.
        const bool powerCycle = gPowerCycle.exchange(false);
        for (size_t i = 0; i < boards.size(); ++i) {
            if (powerCycle) {
                boards[i]->PowerCycle();
            }
            const std::vector<std::string> events = boards[i]->Events();
            for (; shown[i] < events.size(); ++shown[i]) {
                std::printf("slave%s: %s\n", a.boards.NameOf(static_cast<int>(i) + 1).c_str(),
                            events[shown[i]].c_str());
            }
        }
        // Output to a pipe or file is block-buffered, so without the flush a waiting script would
        // see events late.
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& board : boards) {
        board->Stop();
    }
    return 0;
}

// Registers before main runs. Order 20 lists the command after master (10) and before tcp (21).
const bool gRegistered = RegisterCommand(
    20, "slave", "A slave-family board (boot loader and updater) on a pseudo-terminal",
    [](CLI::App& sub) -> CommandRunner {
        // The options are bound by reference and filled after this lambda has returned, so the
        // arguments live on the heap and the runner shares their ownership.
        auto args = std::make_shared<SlaveArgs>();
        sub.add_option("--link", args->link, "Symlink to create for the board's serial device")
            ->required();
        sub.add_flag("--not-product-mode", args->notProductMode,
                     "Stop in the boot loader until the product-mode lines come");
        sub.add_flag("--silent", args->silent, "Never answer");
        sub.add_flag("--split-banner", args->splitBanner,
                     "Print the updater's banner in two parts");
        sub.add_flag("--zero-in-banner", args->zeroInBanner,
                     "Put a zero byte inside the first part of the updater's banner");
        sub.add_flag("--fail", args->fail, "Report \"upgrade failed\" after flashing");
        sub.add_flag("--no-verdict", args->noVerdict, "Say nothing after flashing");
        sub.add_option("--flash-ms", args->flashMs, "How long flashing takes")
            ->capture_default_str();
        sub.add_option("--block-delay-ms", args->blockDelayMs, "Pause before each block's ACK")
            ->capture_default_str();
        sub.add_option("--expect", args->expect,
                       "Package file the received image must match, else \"upgrade failed\"");
        args->boards.AddOptions(sub, "board", "a --link PATH becomes PATH-1 ... PATH-N",
                                "--silent, --split-banner, --zero-in-banner, --fail, --no-verdict");
        return [args] { return RunSlave(*args); };
    });

}  // namespace

}  // namespace qxv::simtool
