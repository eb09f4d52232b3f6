/*
 * Works out the per-user log folder from the two environment values passed in and moves the
 * process into it.
 */
#include "log_folder.h"

#include <filesystem>
#include <system_error>

namespace qxv {

std::string UserLogFolder(const char* xdgStateHome, const char* home) {
    const std::string state = xdgStateHome != nullptr ? xdgStateHome : "";
    if (!state.empty() && state.front() == '/') {
        return state + "/qx-vantorix";
    }
    const std::string homeDir = home != nullptr ? home : "";
    if (homeDir.empty()) {
        return {};
    }
    return homeDir + "/.local/state/qx-vantorix";
}

bool EnterFolder(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    std::error_code error;
    // The error_code overloads report a failure without throwing; a folder that already exists is
    // no error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        return false;
    }
    std::filesystem::current_path(folder, error);
    return !error;
}

}  // namespace qxv
