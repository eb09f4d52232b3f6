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
    // Both writers get the same figures, so the live line and the plain progress line must agree
    // on when a time left is shown.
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
        // A width of 200 leaves room for the whole line, so the tail is compared uncut.
        const std::string line = ViewRowText(row, 7, 200);
        EXPECT_EQ(line.substr(line.size() - std::string(c.viewTail).size()), c.viewTail) << line;
        // rfind with position 0 can match only at the start, so this is a prefix check that never
        // searches the rest of the line.
        EXPECT_EQ(line.rfind("ttyUSB0  send-package         [####", 0), 0u) << line;
        // ProgressLineText takes whole seconds: 0.7 becomes 1 and is told, 0.2 becomes 0 and is
        // left out, and -1 stands for an unknown time.
        const int64_t left = c.secondsLeft < 0 ? -1 : std::llround(c.secondsLeft);
        EXPECT_EQ(ProgressLineText(30, 123904, 411648, 11200, left), c.progressLine);
    }
    // With a total of 0 and no rate or time, the "of" part and both figures drop out, leaving the
    // bytes alone.
    EXPECT_EQ(ProgressLineText(10, 2048, 0, 0, -1), "progress: 10% (2048 bytes)");
}

// Terminal columns of a line: East Asian wide characters take two.
int ColumnsOf(const std::string& text) {
    int columns = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character
        // counts once, at its lead byte.
        if ((byte & 0xC0) != 0x80) {
            // Lead bytes E4 to E9 cover U+4000 to U+9FFF. The label with seven such characters and
            // a hyphen therefore takes 15 columns, while the ellipsis, led by E2, takes one.
            columns += byte >= 0xE4 && byte <= 0xE9 ? 2 : 1;
        }
    }
    return columns;
}

// A label that is too long loses its beginning, since the end tells ports apart; the shortened
// ones here take 17 columns with the ellipsis.
TEST(StationView, ALineFitsAnEightyColumnTerminalWithItsFigures) {
    const struct {
        const char* label;
        const char* shownLabel;  // how the line starts
    } cases[] = {
        {"ttyUSB0", "ttyUSB0  "},
        {"/dev/ttyUSB0", "/dev/ttyUSB0  "},
        {"192.168.100.200:3453", "\u2026168.100.200:3453  "},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0", "\u2026A9XYZ-if00-port0  "},
        {"板卡一号-串口三", "板卡一号-串口三  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BoardRow row;
        row.label = c.label;
        row.state = BoardRow::State::kRunning;
        row.step = "wait-product-mode-answer";
        row.bytesDone = 123904;
        row.bytesTotal = 411648;
        row.rate = 11200;
        // 3599 seconds is 59:59, the widest time below one hour.
        row.secondsLeft = 3599;
        const std::string running = ViewRowText(row, 0, 79);
        EXPECT_LE(ColumnsOf(running), 79) << running;
        EXPECT_EQ(running.rfind(c.shownLabel, 0), 0u) << running;
        // The step name may be cut to make room, but its first eight characters must survive.
        EXPECT_NE(running.find("wait-pro"), std::string::npos) << running;
        EXPECT_TRUE(running.ends_with("]  30%   11.2 kB/s  59:59 left")) << running;

        row.state = BoardRow::State::kFailed;
        row.seconds = 754;
        const std::string failed = ViewRowText(row, 0, 79);
        // Colour codes take no room on screen, yet ColumnsOf counts their 9 bytes, so the limit
        // rises from 79 to 88.
        EXPECT_LE(ColumnsOf(failed), 79 + ColumnsOf("\033[31m\033[0m")) << failed;
        EXPECT_NE(failed.find("took 12:34"), std::string::npos) << failed;
    }
}

// Continuous mode: a slot's line while it waits says what for, with its counts; the
// station's line sums every slot's.
TEST(StationView, AWaitingSlotSaysWhatForWithItsCounts) {
    BoardRow row;
    row.label = "ttyUSB0";
    row.state = BoardRow::State::kSucceeded;
    row.bytesDone = row.bytesTotal = 20480;
    row.seconds = 4;
    row.boardsDone = 2;
    row.boardsFailed = 1;
    const struct {
        SlotWait waiting;
        const char* tail;
    } cases[] = {
        {SlotWait::kRemoval, "  waiting for the board to be removed (2 done, 1 failed)"},
        {SlotWait::kNextBoard, "  waiting for the next board (2 done, 1 failed)"},
        {SlotWait::kNone, "took 0:04  2 done, 1 failed"},
    };
    // Only the wait changes between cases; the state stays succeeded, so every line still begins
    // with "done" after the label.
    for (const auto& c : cases) {
        row.waiting = c.waiting;
        const std::string line = ViewRowText(row, 7, 200);
        EXPECT_TRUE(line.ends_with(c.tail)) << line;
        EXPECT_EQ(line.rfind("ttyUSB0  done", 0), 0u) << line;
    }
    // The copy keeps the first row's other fields, so the sums are 2 + 3 done and 1 + 0 failed.
    BoardRow other = row;
    other.boardsDone = 3;
    other.boardsFailed = 0;
    EXPECT_EQ(SlotsTotalText({row, other}), "all slots: 5 done, 1 failed");
}

}  // namespace
}  // namespace qxv::cli
