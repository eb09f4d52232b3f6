/*
 * Asks the terminal behind a C stream for its window size; a failed request or a zero dimension
 * leaves both defaults in place.
 */
#include "cli/terminal_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace qxv::cli {

TerminalSize TerminalSizeOf(std::FILE* stream) {
    TerminalSize size;
    winsize ws{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        size.columns = ws.ws_col;
        size.rows = ws.ws_row;
    }
    return size;
}

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) != 0;
}

}  // namespace qxv::cli
