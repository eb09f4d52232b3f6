/*
 * POSIX terminals need no preparation and argv passes through as it is; only the standard error
 * check asks the system.
 */
#include "cli/console.h"

#include <unistd.h>

namespace qxv::cli {

void PrepareConsole() {}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

bool OwnsItsConsole() {
    return false;
}

}  // namespace qxv::cli
