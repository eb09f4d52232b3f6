#pragma once
// Ctrl-C (and on POSIX SIGTERM) asks a run to stop once; a second one ends the process
// the usual way (the log is flushed line by line, so it is complete up to that moment).
// POSIX: signal handlers; Windows: a console control handler.

namespace qxv::cli {

class StopSignals {
  public:
    StopSignals();   // starts catching
    ~StopSignals();  // puts the previous handling back
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    bool Raised() const;
    // The exit status a shell expects of a process that a stop signal ended: 130 after
    // Ctrl-C (SIGINT), 143 after SIGTERM; 0 when none came.
    int ExitStatus() const;
};

}  // namespace qxv::cli
