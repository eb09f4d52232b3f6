// qx-vantorix.exe: the wizard, then the upgrade window; or, with a package and targets on
// the command line, the window on them. It also reads --lang zh|en, the language it speaks;
// --help and --version are answered before any window, on the standard output it was
// given or the console it was started from.

#include <windows.h>

#include <span>
#include <string>

#include "core/version.h"
#include "core/win32_text.h"
#include "session/gui_command_line.h"
#include "ui/win32/app.h"

namespace {

// A program of the Windows subsystem has no console of its own: the text goes to the
// standard output a caller redirected, else to the console of the command prompt it was
// started from, else (started from Explorer) into a message box.
int Answer(const std::string& text) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    const bool redirected = out != nullptr && out != INVALID_HANDLE_VALUE &&
                            GetFileType(out) != FILE_TYPE_UNKNOWN && !GetConsoleMode(out, &mode);
    if (redirected) {
        std::string lines;
        for (const char c : text) {
            lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        WriteFile(out, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
        return 0;
    }
    const std::wstring wide = qxv::Utf8ToWide(text);
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
            CloseHandle(console);
            return 0;
        }
    }
    MessageBoxW(nullptr, wide.c_str(), L"qx-vantorix", MB_OK | MB_ICONINFORMATION);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::vector<std::string> words = qxv::win32::ProgramArguments();
    const std::span<const std::string> given =
        words.empty() ? std::span<const std::string>() : std::span(words).subspan(1);
    switch (qxv::GuiInfoRequested(given)) {
        case qxv::GuiInfoRequest::kHelp:
            return Answer(qxv::GuiHelpText(false));
        case qxv::GuiInfoRequest::kVersion:
            return Answer(qxv::GuiVersionText(QXV_VERSION));
        case qxv::GuiInfoRequest::kNone:
            break;
    }
    qxv::win32::ChooseDisplayLanguage();
    qxv::win32::CQX_Vantorix001App theApp;
    theApp.SetArguments(qxv::win32::ProgramArguments());
    theApp.InitInstance();
    return theApp.ExitCode();
}
