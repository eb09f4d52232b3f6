/*
 * Turns SIGTERM and SIGHUP into a flag that the handler sets, nothing here clears, and
 * CloseSignalRaised reads whenever it is polled.
 */
#include "close_signal.h"

#include <csignal>

namespace qxv {

namespace {

volatile std::sig_atomic_t raised = 0;

extern "C" void NoteCloseSignal(int) {
    raised = 1;
}

}  // namespace

void InstallCloseSignals() {
    struct sigaction action {};
    action.sa_handler = NoteCloseSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool CloseSignalRaised() {
    return raised != 0;
}

}  // namespace qxv
