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

// Progress-bar messages that workers send (numbers as the progress control knows them).
inline constexpr unsigned kPbmSetRange = 1025;     // lParam: low 16 bits min, high 16 bits max
inline constexpr unsigned kPbmSetPos = 1026;       // wParam: position
inline constexpr unsigned kPbmSetRange32 = 1030;   // wParam: min, lParam: max
inline constexpr unsigned kPbmSetBarColor = 1033;  // lParam: 0x00BBGGRR colour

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
    // Sends a message to the progress bar and returns its result.
    virtual intptr_t SendProgressMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    // Enables or disables the Start button.
    virtual void EnableStart(bool enable) = 0;
    // Something the operator must acknowledge: a GUI shows a message box and returns when
    // it is closed; other targets say it in their own way, or keep it.
    virtual void ShowMessage(const MessageBoxRequest& request) { (void)request; }
};

}  // namespace qxv
