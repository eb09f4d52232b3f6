#pragma once
// What the upgrade window shows besides the engine's own reports, decided once for every
// face: how the bar looks when a run starts and when it ends, what the board is doing
// while the tool waits for it (and for how long), the target the next Start uses, the
// question before a run is abandoned, and how an engine line reads in the information box.
// The faces only send the messages and draw the texts.

#include <cstdint>
#include <string>
#include <vector>

#include "core/upgrade_settings.h"
#include "engines/run_outcome.h"

namespace qxv {

// The bar's colour after a success, as a 0x00BBGGRR value (the engines use blue while
// they run and red for their own failures).
inline constexpr uint32_t kBarGreen = 0x00A000;

// One message to the progress bar, as the engines send them.
struct BarMessage {
    unsigned message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// Every Start begins from an empty blue bar over the range 0 to 100.
std::vector<BarMessage> BarAtStart();
// At a run's ending the bar keeps the position the engine left it at; its colour tells
// the verdict: green after a success, red after a failure or a stop (an engine that left
// it blue beside its failure included). Nothing for a run that has not ended.
std::vector<BarMessage> BarAtEnding(RunVerdict verdict);

// The step a run is in, as far as the window tells the operator about a wait: the wait's
// limit and whether the tool counts down (a limit the board must meet) or up (the board
// works on its own, up to the limit).
struct WaitInfo {
    int limitSeconds = 0;  // 0: no wait the window speaks of
    bool countsDown = true;
};
WaitInfo WaitOfStep(RunStep step);

// The line under the bar while a run waits in step, elapsed seconds after the step began,
// in the display language; empty for a step without such a wait.
std::string WaitStatusText(RunStep step, int64_t elapsedSeconds);

// A step's name as the operator reads it, in the display language.
std::string StepTitle(RunStep step);

// The target the next Start uses: "COM3", "10.0.0.5:3453", in the display language's
// words ("目标: COM3").
std::string TargetText(const UpgradeSettings& settings);

// The About box's caption in the display language.
std::string AboutCaption();

// The question asked before a run in progress is abandoned by closing the window.
std::string CloseQuestionText();
std::string CloseQuestionCaption();

// An engine's finished line as the information box shows it: the text is put on the
// stamped line even when the engine starts or ends it with line ends of its own, empty
// lines inside are dropped, and every line ends in CR LF. The run log keeps the bytes.
std::string InfoBoxText(const std::string& line);

// The verdict's explanation as the window shows it: a sentence, starting in capitals.
std::string AsSentence(const std::string& text);

}  // namespace qxv
