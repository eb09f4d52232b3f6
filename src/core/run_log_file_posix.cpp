/*
 * Creates the log file exclusively and sorts a failure into "name taken" or an error text.
 */
#include "core/run_log_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace qxv::run_log_internal {

std::tm LocalTime(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

NewFile CreateNewFile(const std::string& path) {
    NewFile result;
    result.file = std::fopen(path.c_str(), "wbx");
    if (result.file != nullptr) {
        return result;
    }
    // Saved first, as lstat may overwrite errno.
    const int error = errno;
    if (error == EEXIST) {
        struct stat st {};
        // lstat does not follow links, so a symbolic link, even one to a directory, counts as a
        // taken name.
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            result.error = std::strerror(EISDIR);
        } else {
            result.nameTaken = true;
        }
        return result;
    }
    result.error = std::strerror(error);
    return result;
}

}  // namespace qxv::run_log_internal
