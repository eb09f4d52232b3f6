#include "cli/stop_signals.h"

#include <csignal>
#include <ctime>

namespace qxv::cli {

const char* const kStopKeysText = "Ctrl-C or SIGTERM";
const char* const kStopExitStatusesText = "130 stopped by Ctrl-C (SIGINT), 143 stopped by SIGTERM";

namespace {

volatile std::sig_atomic_t gStopSignal = 0;
volatile std::sig_atomic_t gFirstSecond = 0;  // CLOCK_MONOTONIC seconds of the first signal
volatile std::sig_atomic_t gFirstNano = 0;
struct sigaction gOldInt {};
struct sigaction gOldTerm {};

// Whether a second has passed since the first signal (async-signal-safe).
bool StopHasVisiblyBegun() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsedMs = (static_cast<long long>(now.tv_sec) - gFirstSecond) * 1000 +
                                (static_cast<long long>(now.tv_nsec) - gFirstNano) / 1000000;
    return elapsedMs >= kSecondInterruptMs;
}

extern "C" void OnStopSignal(int signal) {
    if (gStopSignal == 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        gFirstSecond = static_cast<std::sig_atomic_t>(now.tv_sec);
        gFirstNano = static_cast<std::sig_atomic_t>(now.tv_nsec);
        gStopSignal = signal;
        return;
    }
    // Repeated signals are the same stop; only a Ctrl-C once the stop is under way cuts
    // the boards' endings short (what has ended is recorded already).
    if (signal == SIGINT && StopHasVisiblyBegun()) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

}  // namespace

StopSignals::StopSignals() {
    gStopSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, &gOldInt);
    sigaction(SIGTERM, &action, &gOldTerm);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &gOldInt, nullptr);
    sigaction(SIGTERM, &gOldTerm, nullptr);
}

bool StopSignals::Raised() const {
    return gStopSignal != 0;
}

int StopSignals::ExitStatus() const {
    const int signal = gStopSignal;
    return signal == 0 ? 0 : 128 + signal;
}

}  // namespace qxv::cli
