#pragma once
// The system side of the run log: local time, and creating a file that nobody has yet.
// One implementation per OS (run_log_file_posix.cpp, run_log_file_win32.cpp).

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace qxv::run_log_internal {

std::tm LocalTime(std::chrono::system_clock::time_point when);

struct NewFile {
    std::FILE* file = nullptr;  // open for binary writing, or null
    bool nameTaken = false;     // a file (not a directory) already has the name
    std::string error;          // the system's reason when file is null
};

// Creates path (UTF-8) only if nothing has that name yet: an earlier log is never
// truncated and two processes never share a file. A directory in the way is an error
// ("Is a directory"), not a taken name.
NewFile CreateNewFile(const std::string& path);

}  // namespace qxv::run_log_internal
