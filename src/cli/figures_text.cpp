/*
 * Fits the session's rate and clock wording to the terminal's fractional seconds.
 */
#include "cli/figures_text.h"

#include <algorithm>
#include <cmath>

#include "session/rate_text.h"
#include "session/window_words.h"

namespace qxv::cli {

std::string RateText(double bytesPerSecond) {
    return qxv::RateText(bytesPerSecond);
}

std::string ClockText(double seconds) {
    // Negative times become 0, and rounding comes before the split into units, so 59.6 counts as
    // 60 seconds.
    return qxv::ClockText(static_cast<int64_t>(std::llround(std::max(0.0, seconds))));
}

bool ShowsTimeLeft(double secondsLeft) {
    // 0.5 is the least value that ClockText rounds up to one second.
    return secondsLeft >= 0.5;
}

}  // namespace qxv::cli
