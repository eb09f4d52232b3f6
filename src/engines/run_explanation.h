#pragma once
// A failed or stopped run explained for the operator in plain words (English unless
// another language is asked for): the step that failed, how long the tool waited and what
// to try. Built from the run's outcome only, never from the lines the engine showed.

#include <cstdint>
#include <string>

#include "core/language.h"
#include "engines/run_outcome.h"

namespace qxv {

// What the outcome does not carry about the run.
struct RunExplanationContext {
    bool tcp = false;
    std::string target;        // the serial port, or the receiver's HOST:PORT
    bool autoRestart = false;  // a slave board restarted by command, not by hand
    int32_t baud = 0;          // the communication rate the run used
    bool userBaud = false;     // that rate came from the command line
    int32_t defaultBaud = 0;   // the package's rate for its family
};

// The explanation, one line without its ending; empty after success and for the steps
// whose failures the owner explains itself (a port that did not open, a lost link).
std::string ExplainRunFailure(const RunOutcome& outcome, const RunExplanationContext& context,
                              Language language = Language::kEnglish);

// What the operator is told when the run waits for a power cycle by hand.
std::string PowerCycleNotice(int seconds, Language language = Language::kEnglish);

// The seconds the slave engine waits for the board after asking for a power cycle.
inline constexpr int kPowerCycleWaitSeconds = 15;

}  // namespace qxv
