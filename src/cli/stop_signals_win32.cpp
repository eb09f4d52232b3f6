#include "cli/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace qxv::cli {

// Windows has no SIGTERM for a console program; Ctrl-Break is the other stop key.
const char* const kStopKeysText = "Ctrl-C or Ctrl-Break";
const char* const kStopExitStatusesText = "130 stopped by Ctrl-C or Ctrl-Break";

namespace {

std::atomic<bool> gStopRaised{false};
std::atomic<ULONGLONG> gFirstAt{0};  // GetTickCount64 of the first event

// Runs on a thread of its own that the system starts for the event. The first Ctrl-C or
// Ctrl-Break is the stop, and so is a repeat within kSecondInterruptMs; one after that
// goes on to the default handling, which ends the process, as on POSIX.
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (!gStopRaised.load()) {
        gFirstAt = GetTickCount64();
        gStopRaised = true;
        return TRUE;
    }
    return GetTickCount64() - gFirstAt.load() < static_cast<ULONGLONG>(kSecondInterruptMs) ? TRUE
                                                                                           : FALSE;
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
