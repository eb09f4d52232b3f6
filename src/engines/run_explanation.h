#pragma once
// A failed or stopped run explained for the operator in plain English: the step that
// failed, how long the tool waited and what to try. Built from the run's outcome only,
// never from the lines the engine showed.

#include <cstdint>
#include <string>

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
    // How the operator's choices are named: the command line's options unless a face
    // gives its own words. rateChoice follows the rate the operator chose (the package's
    // default is then not named); restartChoice is the automatic restart's option.
    std::string rateChoice;
    std::string restartChoice = "--auto-restart";
};

// The explanation, one line without its ending; empty after success and for the steps
// whose failures the owner explains itself (a port that did not open, a lost link).
std::string ExplainRunFailure(const RunOutcome& outcome, const RunExplanationContext& context);

// What the operator is told when the run waits for a power cycle by hand.
std::string PowerCycleNotice(int seconds);

// The seconds the slave engine waits for the board after asking for a power cycle.
inline constexpr int kPowerCycleWaitSeconds = 15;

}  // namespace qxv
