#pragma once
// What an upgrade worker reports to: the main window in the GUI, the terminal in the
// command line tool, a recorder in the tests. Every call is synchronous: when it
// returns, the target has handled it (the GUI runs it on its own thread while the
// worker waits).

#include <cstdint>
#include <string>

#include "core/message_box.h"
#include "core/shown_line.h"

namespace qxv {

// Colours the engines use, as 0x00BBGGRR values.
inline constexpr uint32_t kBarBlue = 0xFF0000;
inline constexpr uint32_t kBarRed = 0x0000FF;

class ReportTarget {
  public:
    virtual ~ReportTarget() = default;
    // Appends one finished line (already stamped, ending in CR LF) to the information box.
    virtual void AppendInfoLine(const std::string& line) = 0;
    // The same line with what the faces may need besides: both languages' texts and the
    // text's id. A target that shows lines only keeps this default.
    virtual void AppendShownLine(const ShownLine& line) { AppendInfoLine(line.Line()); }
    // The progress bar's range: 0 to max, any 32-bit max (a face whose control takes 16
    // bits only where they suffice decides that itself). The position is not clamped.
    virtual void SetProgressRange(int32_t max) = 0;
    // The bar's position, shown at once.
    virtual void SetProgressPos(int32_t pos) = 0;
    // The bar's colour (0x00BBGGRR), shown at once.
    virtual void SetBarColour(uint32_t colour) = 0;
    // Enables or disables the Start button.
    virtual void EnableStart(bool enable) = 0;
    // Something the operator must acknowledge: a GUI shows a message box and returns when
    // it is closed; other targets say it in their own way, or keep it.
    virtual void ShowMessage(const MessageBoxRequest& request) { (void)request; }
};

}  // namespace qxv
