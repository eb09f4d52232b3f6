#pragma once
// How the terminal writes a run's figures: rates, durations and the time left. One
// spelling for the live view, the plain progress lines and the summary.

#include <string>

namespace qxv::cli {

// Bytes a second in decimal units with three significant digits: "512 B/s", "95.4 kB/s",
// "7.47 MB/s", "1.14 GB/s"; "-" when not known (0).
std::string RateText(double bytesPerSecond);

// "0:07", "12:30", "1:02:03": the window's clock, for seconds with a fraction.
std::string ClockText(double seconds);

// Whether a time left is worth showing: known and at least a second.
bool ShowsTimeLeft(double secondsLeft);

}  // namespace qxv::cli
