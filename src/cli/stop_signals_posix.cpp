#include "cli/stop_signals.h"

#include <csignal>

namespace qxv::cli {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;
struct sigaction gOldInt {};
struct sigaction gOldTerm {};

extern "C" void OnStopSignal(int signal) {
    gStopSignal = signal;
}

}  // namespace

StopSignals::StopSignals() {
    gStopSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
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
