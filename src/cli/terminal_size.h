#pragma once
// The size of the terminal a stream writes to.

#include <cstdio>

namespace qxv::cli {

struct TerminalSize {
    int columns = 80;
    int rows = 24;
};

// The terminal's size, or 80 x 24 when it cannot be told.
TerminalSize TerminalSizeOf(std::FILE* stream);

// Whether stream writes to a terminal.
bool IsTerminal(std::FILE* stream);

}  // namespace qxv::cli
