#include "cli/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace qxv::cli {

namespace {

std::atomic<bool> gStopRaised{false};

// Runs on a thread of its own that the system starts for the event. The first Ctrl-C or
// Ctrl-Break is taken; the next one goes on to the default handling, which ends the
// process, as a second SIGINT does on POSIX.
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    return gStopRaised.exchange(true) ? FALSE : TRUE;
}

}  // namespace

StopSignals::StopSignals() {
    gStopRaised = false;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

bool StopSignals::Raised() const {
    return gStopRaised.load();
}

int StopSignals::ExitStatus() const {
    return gStopRaised.load() ? 130 : 0;  // Ctrl-C or Ctrl-Break: as SIGINT
}

}  // namespace qxv::cli
