// Appending a record under a lock, the Windows way: a wide path, a handle that can only
// append, and LockFileEx over the whole file so that tools on several stations sharing
// one file never interleave their lines or both write a header.

#include <windows.h>

#include <algorithm>

#include "core/win32_text.h"
#include "session/board_record.h"

namespace qxv {

namespace {

bool WriteAll(HANDLE file, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
        if (!WriteFile(file, text.data() + done, want, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

bool AppendLocked(const std::string& path, const std::string& headerIfNew, const std::string& text,
                  std::string* error) {
    // Appending data only (every write lands at the end); reading data only so that the
    // file can be locked. Others may read and append as well, under the same lock.
    HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), FILE_READ_DATA | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = Win32ErrorText(GetLastError());
        return false;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        *error = "not a regular file";
        CloseHandle(file);
        return false;
    }
    OVERLAPPED whole{};  // from offset 0, as far as a file can reach
    bool ok = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    LARGE_INTEGER size{};
    ok = ok && GetFileSizeEx(file, &size) != 0;
    ok = ok && WriteAll(file, (size.QuadPart == 0 ? headerIfNew : std::string()) + text);
    if (!ok) {
        *error = Win32ErrorText(GetLastError());
    }
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    if (!CloseHandle(file) && ok) {
        *error = Win32ErrorText(GetLastError());
        ok = false;
    }
    return ok;
}

}  // namespace qxv
