/*
 * Drives the program's dialogs from a second thread through window messages. Windows are found
 * afresh by listing this process's visible top-level windows, then filtered by dialog class plus a
 * caption or a known child control. Waiting is polling: the WaitFor functions, ChooseFile and
 * Snapshot hand WaitUntil a condition that looks at live windows or files. Texts and pages are
 * read with a time-out, and presses are posted. An Operator must exist before the modal call that
 * blocks its creator; Done() belongs after that call has returned, because until then the thread
 * keeps cancelling whatever dialogs its script left open.
 */
#include "gui_driver.h"

#include <commctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/language.h"
#include "core/win32_text.h"

namespace qxv::test {

namespace {

// Limit for one message, not for a whole read: Text sends two, so it can take up to 10 seconds.
constexpr UINT kReadTimeoutMs = 5000;
constexpr int kPollMs = 10;

std::vector<HWND> OwnTopLevelWindows() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            // The process check keeps a dialog of another program with the same caption from being
            // read or pressed.
            if (process == GetCurrentProcessId() && IsWindowVisible(window)) {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

bool IsDialogClass(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return std::wstring(name) == L"#32770";
}

// A message box holds its text in a static control with this id.
constexpr int kMessageBoxTextId = 0xFFFF;

}  // namespace

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            // One last try, since the condition may have come true after the check above, for
            // example while this thread was held up.
            return done();
        }
        Sleep(kPollMs);
    }
    return true;
}

std::string Text(HWND window) {
    if (window == nullptr) {
        return {};
    }
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kReadTimeoutMs,
                             &length)) {
        return {};
    }
    // One place more than the length for the terminating null, which WM_GETTEXT counts in its size
    // but not in its result: "Next" needs 5 and returns 4. The resize below then drops the null,
    // and also the rest if the text became shorter between the two messages.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, kReadTimeoutMs, &copied)) {
        return {};
    }
    text.resize(copied);
    return WideToUtf8(text);
}

std::string ItemText(HWND dialog, int id) {
    return Text(GetDlgItem(dialog, id));
}

bool IsItemEnabled(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr && IsWindowEnabled(item);
}

HWND FindDialog(const std::string& caption) {
    for (HWND window : OwnTopLevelWindows()) {
        if (IsDialogClass(window) && Text(window) == caption) {
            return window;
        }
    }
    return nullptr;
}

HWND WaitForDialog(const std::string& caption, int timeoutMs) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindDialog(caption)) != nullptr; }, timeoutMs);
    return found;
}

void Click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

int ActivePage(HWND sheet) {
    HWND page = ActivePageHandle(sheet);
    DWORD_PTR index = static_cast<DWORD_PTR>(-1);
    if (page == nullptr ||
        !SendMessageTimeoutW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0,
                             SMTO_ABORTIFHUNG, kReadTimeoutMs, &index)) {
        return -1;
    }
    return static_cast<int>(static_cast<LRESULT>(index));
}

HWND ActivePageHandle(HWND sheet) {
    DWORD_PTR page = 0;
    if (!SendMessageTimeoutW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0, SMTO_ABORTIFHUNG, kReadTimeoutMs,
                             &page)) {
        return nullptr;
    }
    return reinterpret_cast<HWND>(page);
}

bool WaitForPage(HWND sheet, int index, int timeoutMs) {
    return WaitUntil([&] { return ActivePage(sheet) == index; }, timeoutMs);
}

bool WaitForButton(HWND sheet, int id, bool enabled, int timeoutMs) {
    return WaitUntil(
        [&] {
            HWND button = GetDlgItem(sheet, id);
            // A missing or hidden button counts as not usable, so waiting with enabled false also
            // succeeds when the button is not there.
            const bool usable =
                button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button);
            return usable == enabled;
        },
        timeoutMs);
}

bool PressWizardButton(HWND sheet, int id) {
    if (!WaitForButton(sheet, id, true)) {
        return false;
    }
    // Posted only: true means the press is on its way, not that the page has changed, which
    // WaitForPage tells.
    Click(sheet, id);
    return true;
}

bool SelectComboIndex(HWND dialog, int id, int index) {
    HWND combo = GetDlgItem(dialog, id);
    if (combo == nullptr ||
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0) != index) {
        return false;
    }
    // A selection set by message raises no CBN_SELCHANGE, so it is sent by hand; as it is sent and
    // not posted, the dialog has dealt with it when this returns.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    return true;
}

bool SelectComboItem(HWND dialog, int id, const std::string& text) {
    const std::wstring wide = Utf8ToWide(text);
    const LRESULT index =
        SendDlgItemMessageW(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(wide.c_str()));
    return index != CB_ERR && SelectComboIndex(dialog, id, static_cast<int>(index));
}

bool ChooseFile(const std::string& path, int timeoutMs) {
    // The name box of the file dialog (a combo box with an edit field).
    constexpr int kNameBox = 0x47c;
    HWND dialog = nullptr;
    WaitUntil(
        [&] {
            for (HWND window : OwnTopLevelWindows()) {
                if (IsDialogClass(window) && GetDlgItem(window, kNameBox) != nullptr) {
                    dialog = window;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    if (dialog == nullptr) {
        return false;
    }
    const std::wstring wide = Utf8ToWide(path);
    SendMessageTimeoutW(GetDlgItem(dialog, kNameBox), WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(wide.c_str()), SMTO_ABORTIFHUNG, kReadTimeoutMs,
                        nullptr);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // The time-out starts again here, so the call may last twice timeoutMs; a dialog that refuses
    // the path stays open and gives false.
    return WaitUntil([&] { return !IsWindow(dialog); }, timeoutMs);
}

std::optional<SeenMessageBox> WaitForMessageBox(int timeoutMs) {
    HWND box = nullptr;
    WaitUntil(
        [&] {
            for (HWND window : OwnTopLevelWindows()) {
                if (IsDialogClass(window) && GetDlgItem(window, kMessageBoxTextId) != nullptr) {
                    box = window;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    if (box == nullptr) {
        return std::nullopt;
    }
    // Caption and text are read before OK is posted, since the window is gone afterwards.
    SeenMessageBox seen{Text(box), ItemText(box, kMessageBoxTextId)};
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // Waits for the box to go, so that a following call does not find the same one again. What was
    // seen is returned either way.
    WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000);
    return seen;
}

COLORREF ClientPixel(HWND window, int x, int y) {
    // Painting that is due is done first (a window just shown, text just added): the
    // pixel of a window its thread has not painted yet says nothing. From this thread
    // the paint messages are sent to the window's, which handles them before this goes on.
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASENOW | RDW_ALLCHILDREN);
    HDC dc = GetDC(window);
    const COLORREF pixel = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return pixel;
}

void Snapshot(HWND window, const std::string& name) {
    const char* dir = std::getenv("QXV_SCREENSHOT_DIR");
    if (dir == nullptr || *dir == '\0' || window == nullptr) {
        return;
    }
    // Painting that was asked for is done before the picture is taken.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    RECT r;
    GetWindowRect(window, &r);
    const std::filesystem::path folder = std::filesystem::u8path(dir);
    // A picture of the English interface is told apart by its name, and so is one taken
    // on a screen of another DPI than 96.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const std::string shot = name + (DisplayLanguage() == Language::kEnglish ? "-en" : "") +
                             (dpi != 96 ? "-" + std::to_string(dpi) + "dpi" : "");
    const std::filesystem::path picture = folder / (shot + ".png");
    // An old picture would end the wait below at once.
    std::filesystem::remove(picture);
    {
        std::ofstream request(folder / (shot + ".request.tmp"));
        // Width x height + left + top: a window from (100, 50) to (740, 530) gives 640x480+100+50.
        request << (r.right - r.left) << "x" << (r.bottom - r.top) << "+" << r.left << "+" << r.top
                << "\n";
    }
    // Renamed only once written and closed, so that whoever waits for the .request name never
    // reads half a line.
    std::filesystem::rename(folder / (shot + ".request.tmp"), folder / (shot + ".request"));
    WaitUntil([&] { return std::filesystem::exists(picture); }, 30000);
}

Operator::Operator(std::function<void()> script)
    : thread_([this, script = std::move(script)] {
          script();
          // Whatever the script left open is cancelled, a message box included, until
          // the modal runs have returned.
          while (!done_.load()) {
              // Listed anew each round, so that a dialog which opens in answer to a cancel is
              // cancelled in its turn.
              for (HWND window : OwnTopLevelWindows()) {
                  if (IsDialogClass(window)) {
                      PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
                  }
              }
              Sleep(100);
          }
      }) {}

void Operator::Done() {
    // Ends only the cancelling loop; a script still running is not interrupted, and the join is
    // left to the destructor.
    done_ = true;
}

Operator::~Operator() {
    // Set here too, for a scope left without Done(): the join would otherwise never end.
    done_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace qxv::test
