// Appending a record under a lock, the Windows way: a wide path, a handle that can only
// append, and LockFileEx over the whole file so that tools on several stations sharing
// one file never interleave their lines or both write a header.

#include <windows.h>

#include <algorithm>
#include <cstdint>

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

bool RecordPathUsable(const std::string& path, std::string* problem) {
    const std::wstring wide = Utf8ToWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            *problem = "is a symbolic link";
        } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            *problem = "is a directory";
        } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            *problem = "cannot be written (read-only)";
        } else {
            return true;
        }
        return false;
    }
    // A new file: its folder has to be there.
    const size_t slash = wide.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : wide.substr(0, slash + 1);
    const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES ||
        (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        *problem = "is in a folder that does not exist";
        return false;
    }
    return true;
}

bool AppendLocked(const std::string& path, const std::string& headerIfNew, const std::string& text,
                  std::string* error) {
    // Writing at the end under the lock (and cutting a failed write back off); reading so
    // that the file can be locked and its last byte seen. Others may read and append as
    // well, under the same lock. A symbolic link or junction is refused, never followed.
    HANDLE file =
        CreateFileW(Utf8ToWide(path).c_str(), FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = Win32ErrorText(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        *error = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "a symbolic link"
                                                                             : "not a regular file";
        CloseHandle(file);
        return false;
    }
    OVERLAPPED whole{};  // from offset 0, as far as a file can reach
    bool ok = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    LARGE_INTEGER size{};
    ok = ok && GetFileSizeEx(file, &size) != 0;
    std::string lead;
    if (ok && size.QuadPart == 0) {
        lead = headerIfNew;
    } else if (ok) {
        // A line cut short before gets its end first.
        char last = '\n';
        DWORD read = 0;
        OVERLAPPED at{};
        const uint64_t offset = static_cast<uint64_t>(size.QuadPart) - 1;
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        ok = ReadFile(file, &last, 1, &read, &at) != 0 && read == 1;
        lead = last == '\n' ? "" : "\n";
    }
    ok = ok && SetFilePointerEx(file, size, nullptr, FILE_BEGIN) != 0;
    ok = ok && WriteAll(file, lead + text);
    if (!ok) {
        *error = Win32ErrorText(GetLastError());
        // Nothing of this record stays: the next one starts on a clean line.
        if (SetFilePointerEx(file, size, nullptr, FILE_BEGIN)) {
            SetEndOfFile(file);
        }
    }
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    if (!CloseHandle(file) && ok) {
        *error = Win32ErrorText(GetLastError());
        ok = false;
    }
    return ok;
}

}  // namespace qxv
