#pragma once
// What the upgrade window says besides the engine's lines, for every face: the verdict of a
// run that has ended, and where the run log is.

#include <cstdint>
#include <string>

#include "core/upgrade_settings.h"
#include "engines/run_outcome.h"

namespace qxv {

class RunLog;

// Colours of the verdict's text, as 0x00BBGGRR values.
inline constexpr uint32_t kVerdictGreen = 0x008000;
inline constexpr uint32_t kVerdictRed = 0x0000D0;

// A run's verdict as the window shows it under the progress bar.
struct WindowVerdict {
    std::string title;  // "升级成功, 用时 1:23", "升级失败 (等待启动提示)", ...
    std::string explanation;  // what failed, how long the tool waited, what to try
    uint32_t colour = kVerdictRed;
    RunVerdict verdict = RunVerdict::kNotFinished;  // how the run ended; the bar shows it
};

// The verdict of a run that has ended with outcome; settings are the ones the run used.
// A run still in progress has none: its title is empty.
WindowVerdict VerdictForRun(const RunOutcome& outcome, const UpgradeSettings& settings);

// A duration as the operator reads it: "0:07", "12:30", "1:02:03".
std::string ClockText(int64_t seconds);

// The information box's first line: where the run log is; empty when no log is open.
std::string RunLogPathLine(const RunLog& log);
// The About box's line: the same, or that no run log was created.
std::string AboutRunLogText(const RunLog& log);

}  // namespace qxv
