// qx-vantorix-sim slave: a slave-family board on a pseudo-terminal.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "sim/slave_board.h"
#include "sim/tool/sim_command.h"

namespace qxv::simtool {

namespace {

std::atomic<bool> gPowerCycle{false};

void OnPowerCycleSignal(int) {
    gPowerCycle = true;
}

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
};

int RunSlave(const SlaveArgs& a) {
    SlaveBoardOptions options;
    options.productMode = !a.notProductMode;
    options.silent = a.silent;
    options.splitBanner = a.splitBanner;
    options.zeroInBanner = a.zeroInBanner;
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
        options.expectedImage.assign(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
    }
    std::unique_ptr<SlaveBoard> board = SlaveBoard::Open(options, a.link);
    if (!board) {
        std::fprintf(stderr, "slave: cannot open a pseudo-terminal at %s\n", a.link.c_str());
        return 1;
    }
    std::signal(SIGUSR1, OnPowerCycleSignal);
    board->Start();
    std::printf("slave board on %s (%s); SIGUSR1 power-cycles it\n", board->PortName().c_str(),
                board->DevicePath().c_str());
    std::fflush(stdout);

    size_t shown = 0;
    while (!StopSignalled()) {
        if (gPowerCycle.exchange(false)) {
            board->PowerCycle();
        }
        const std::vector<std::string> events = board->Events();
        for (; shown < events.size(); ++shown) {
            std::printf("slave: %s\n", events[shown].c_str());
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    board->Stop();
    return 0;
}

const bool gRegistered = RegisterCommand(
    20, "slave", "A slave-family board (boot loader and updater) on a pseudo-terminal",
    [](CLI::App& sub) -> CommandRunner {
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
        return [args] { return RunSlave(*args); };
    });

}  // namespace

}  // namespace qxv::simtool
