#pragma once
// Plays the operator from a second thread of the test program while the program's
// dialogs run modally on the main thread: finds the windows, reads their texts and
// pixels, and presses buttons by posting the messages a click would send, so that a
// press that opens a modal dialog never blocks the operator.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace qxv::test {

// How long the operator waits for a window or a state before giving up.
inline constexpr int kOperatorPatienceMs = 60000;

// Polls until done() holds or timeoutMs passed; returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kOperatorPatienceMs);

// A visible top-level window of this process with the class "#32770" (a dialog, a
// message box, a property sheet) and exactly this caption; null when none appears.
HWND WaitForDialog(const std::string& caption, int timeoutMs = kOperatorPatienceMs);
// The same, without waiting.
HWND FindDialog(const std::string& caption);

// A window's text as UTF-8, read with a time-out (the window's thread may be busy).
std::string Text(HWND window);
std::string ItemText(HWND dialog, int id);
bool IsItemEnabled(HWND dialog, int id);

// Presses the button id of dialog as a click does (WM_COMMAND, BN_CLICKED, posted).
void Click(HWND dialog, int id);

// The wizard sheet's own buttons.
inline constexpr int kIdBackButton = 0x3023;
inline constexpr int kIdNextButton = 0x3024;
inline constexpr int kIdFinishButton = 0x3025;

// The sheet's active page: its index (-1 when none) and its window.
int ActivePage(HWND sheet);
HWND ActivePageHandle(HWND sheet);
bool WaitForPage(HWND sheet, int index, int timeoutMs = kOperatorPatienceMs);
// True when the button is shown and enabled; waits a moment for posted button states.
bool WaitForButton(HWND sheet, int id, bool enabled, int timeoutMs = 5000);
// Presses Back, Next, Finish or Cancel of the sheet as a click does, which only an
// enabled, visible button takes: false (and nothing pressed) otherwise.
bool PressWizardButton(HWND sheet, int id);

// Selects the item with exactly this text, or the item at index, in a combo box of a
// dialog and tells the dialog, as a choice with the mouse does; false when there is none.
bool SelectComboItem(HWND dialog, int id, const std::string& text);
bool SelectComboIndex(HWND dialog, int id, int index);

// Waits for the file-open dialog, types path into its name box and presses Open.
bool ChooseFile(const std::string& path, int timeoutMs = kOperatorPatienceMs);

// A message box of this process: its caption and text; it is closed with OK.
struct SeenMessageBox {
    std::string caption;
    std::string text;
};
std::optional<SeenMessageBox> WaitForMessageBox(int timeoutMs = kOperatorPatienceMs);

// A pixel of a window's client area as the screen shows it (0x00BBGGRR), once the
// painting that is due has been done.
COLORREF ClientPixel(HWND window, int x, int y);

// When QXV_SCREENSHOT_DIR names a folder: asks for a picture of window (its frame
// included) as name.png there (name-en.png in English) and waits until it has been taken. The
// picture is taken from outside the program (scripts/screenshots.sh answers the request file
// name.request, which holds the window's place on the screen). Does nothing otherwise.
void Snapshot(HWND window, const std::string& name);

// Runs script on a thread of its own while the caller runs a modal window; when the
// script returns (or fails), every dialog of this process still open is cancelled
// until the caller's modal run has returned, so a failing test never hangs.
class Operator {
  public:
    explicit Operator(std::function<void()> script);
    ~Operator();  // closes what is left and joins
    Operator(const Operator&) = delete;
    Operator& operator=(const Operator&) = delete;

    // Tells the operator that the caller's modal runs have all returned.
    void Done();

  private:
    std::thread thread_;
    std::atomic<bool> done_{false};
};

}  // namespace qxv::test
