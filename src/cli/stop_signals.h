#pragma once
// Ctrl-C (and on POSIX SIGTERM) asks a run to stop. Repeated signals are the same stop:
// every board still takes its failure ending and its record. Only a Ctrl-C that comes once
// the stop has been under way for kSecondInterruptMs ends the process the usual way (the
// logs are flushed line by line and the records of the boards that ended are written).
// POSIX: signal handlers; Windows: a console control handler.

namespace qxv::cli {

inline constexpr int kSecondInterruptMs = 1000;

// How the help names what stops a run ("Ctrl-C or SIGTERM"), and the exit statuses of a
// stopped run ("130 stopped by Ctrl-C (SIGINT), 143 stopped by SIGTERM"), as this system
// has them.
extern const char* const kStopKeysText;
extern const char* const kStopExitStatusesText;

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
