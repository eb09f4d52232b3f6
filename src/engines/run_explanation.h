#pragma once
// A failed or stopped run explained for the operator in plain words (English unless
// another language is asked for): the step that failed, how long the tool waited and what
// to try. Built from the run's outcome only, never from the lines the engine showed.

#include <cstdint>
#include <string>

#include "core/language.h"
#include "core/link.h"
#include "core/said.h"
#include "core/upgrade_settings.h"
#include "engines/run_outcome.h"

namespace qxv {

// What the outcome does not carry about the run.
struct RunExplanationContext {
    Link link = Link::kCom;
    std::string target;        // the serial port, or the receiver's HOST:PORT
    bool autoRestart = false;  // a slave board restarted by command, not by hand
    int32_t baud = 0;          // the communication rate the run used
    bool userBaud = false;     // that rate came from the command line
    int32_t defaultBaud = 0;   // the package's rate for its family
    // The operator made the choices in the wizard, not on the command line: they are
    // named as its serial page names them.
    bool wizard = false;
};

// The context of a run with settings (its product's rates through settings.product);
// defaultBaud: the package's own rate for its family.
RunExplanationContext ExplanationContextOf(const UpgradeSettings& settings, int32_t defaultBaud);

// The explanation, one line without its ending; empty after success and for the steps
// whose failures the owner explains itself (a port that did not open, a lost link).
std::string ExplainRunFailure(const RunOutcome& outcome, const RunExplanationContext& context,
                              Language language = Language::kEnglish);

// The explanation in both languages: records and events keep the English one, the
// faces show the one of their language.
Said ExplainRunInBoth(const RunOutcome& outcome, const RunExplanationContext& context);

// What the operator is told when the run waits for a power cycle by hand.
std::string PowerCycleNotice(int seconds, Language language = Language::kEnglish);

// The seconds the slave engine waits for the board after asking for a power cycle.
inline constexpr int kPowerCycleWaitSeconds = 15;

// What the operator is told when a master-family run waits for the board to be reset.
std::string ResetRequestNotice(int seconds, Language language = Language::kEnglish);

// The seconds the master engine waits for the board's boot prompt after asking for a
// reset ("请复位接收机......").
inline constexpr int kResetWaitSeconds = 100;

// The seconds the TCP path waits for the receiver's answer to its handshake record.
inline constexpr int kHandshakeWaitSeconds = 20;

// The seconds the slave engine waits for the board's verdict while it writes its firmware.
inline constexpr int kFlashWaitSeconds = 480;

}  // namespace qxv
