// The run log on Windows: the UTF-8 name becomes a wide path at CreateFileW, and the
// handle a C stream in binary mode (no CR LF translation: the lines carry their own).

#include "core/run_log_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "core/win32_text.h"

namespace qxv::run_log_internal {

std::tm LocalTime(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

NewFile CreateNewFile(const std::string& path) {
    NewFile result;
    const std::wstring wide = Utf8ToWide(path);
    // Others may read and write the log while it grows (a viewer, a production line's
    // monitor, a tool that rotates or annotates logs), as on Linux.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            result.error = std::strerror(EISDIR);
        } else if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            result.nameTaken = true;
        } else {
            result.error = Win32ErrorText(error);
        }
        return result;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        result.error = std::strerror(errno);
        return result;
    }
    result.file = _fdopen(fd, "wb");
    if (result.file == nullptr) {
        result.error = std::strerror(errno);
        _close(fd);
    }
    return result;
}

}  // namespace qxv::run_log_internal
