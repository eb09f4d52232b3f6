// The console behind a C stream on Windows. A stream counts as a terminal only when it
// is a console that interprets escape sequences (PrepareConsole asks for that): the live
// view redraws itself with them, and an older console would print them as they are.

#include "cli/terminal_size.h"

#include <io.h>
#include <windows.h>

namespace qxv::cli {

namespace {

HANDLE HandleOf(std::FILE* stream) {
    const int fd = _fileno(stream);
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

TerminalSize TerminalSizeOf(std::FILE* stream) {
    TerminalSize size;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(HandleOf(stream), &info)) {
        // The visible window, not the buffer (which may be thousands of lines tall).
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        if (columns > 0 && rows > 0) {
            size.columns = columns;
            size.rows = rows;
        }
    }
    return size;
}

bool IsTerminal(std::FILE* stream) {
    DWORD mode = 0;
    return GetConsoleMode(HandleOf(stream), &mode) &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace qxv::cli
