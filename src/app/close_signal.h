#pragma once
// SIGTERM (and SIGHUP, a closed session) as a close request to the station window: the
// handler only notes it; the window asks ten times a second.

namespace qxv {

void InstallCloseSignals();
bool CloseSignalRaised();

}  // namespace qxv
