// The figures the terminal writes: one spelling of a rate for the live line, the plain
// progress lines and the summary, and a time left only when there is one to tell.

#include "cli/figures_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "cli/station_view.h"
#include "cli/terminal_target.h"

namespace qxv::cli {
namespace {

TEST(FiguresText, RatesInDecimalUnitsWithThreeDigits) {
    const struct {
        double bytesPerSecond;
        const char* text;
    } cases[] = {
        {0, "-"},
        {-3, "-"},
        {std::numeric_limits<double>::quiet_NaN(), "-"},
        {1, "1 B/s"},
        {512.4, "512 B/s"},
        {999.4, "999 B/s"},
        {999.5, "1.00 kB/s"},  // never "1000 B/s"
        {1000, "1.00 kB/s"},
        {11200, "11.2 kB/s"},
        {95400, "95.4 kB/s"},
        {999400, "999 kB/s"},
        {999600, "1.00 MB/s"},
        {7470000, "7.47 MB/s"},
        {95810000, "95.8 MB/s"},
        {1140790600, "1.14 GB/s"},  // once written as "1140790.6 kB/s"
        {5e12, "5000 GB/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RateText(c.bytesPerSecond), c.text) << c.bytesPerSecond;
    }
}

TEST(FiguresText, TimeLeftOnlyWhenKnownAndNotZero) {
    const struct {
        double secondsLeft;
        const char* viewTail;  // how the live line ends
        const char* progressLine;
    } cases[] = {
        {-1, "11.2 kB/s", "progress: 30% (123904 of 411648 bytes, 11.2 kB/s)"},
        {0.2, "11.2 kB/s", "progress: 30% (123904 of 411648 bytes, 11.2 kB/s)"},
        {0.7, "11.2 kB/s  0:01 left",
         "progress: 30% (123904 of 411648 bytes, 11.2 kB/s, about 1 s left)"},
        {65, "11.2 kB/s  1:05 left",
         "progress: 30% (123904 of 411648 bytes, 11.2 kB/s, about 65 s left)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsLeft);
        BoardRow row;
        row.label = "ttyUSB0";
        row.state = BoardRow::State::kRunning;
        row.step = "send-package";
        row.bytesDone = 123904;
        row.bytesTotal = 411648;
        row.rate = 11200;
        row.secondsLeft = c.secondsLeft;
        const std::string line = ViewRowText(row, 7, 200);
        EXPECT_EQ(line.substr(line.size() - std::string(c.viewTail).size()), c.viewTail) << line;
        EXPECT_EQ(line.rfind("ttyUSB0  send-package         [####", 0), 0u) << line;
        const int64_t left = c.secondsLeft < 0 ? -1 : std::llround(c.secondsLeft);
        EXPECT_EQ(ProgressLineText(30, 123904, 411648, 11200, left), c.progressLine);
    }
    EXPECT_EQ(ProgressLineText(10, 2048, 0, 0, -1), "progress: 10% (2048 bytes)");
}

}  // namespace
}  // namespace qxv::cli
