// The Windows side of PackageFile: the UTF-8 path becomes a wide path at CreateFileW;
// a directory, a device or a pipe is refused; positional reads.

#include "package/package_file.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "core/win32_text.h"

namespace qxv {

namespace {

const FileKind kDirectory{"目录", "a directory"};
const FileKind kPipe{"命名管道", "a FIFO (named pipe)"};
const FileKind kCharDevice{"字符设备", "a character device"};
const FileKind kOther{"特殊文件", "a special file"};

// fd_ keeps the handle as an integer, which lets the shared header do without the Windows types.
HANDLE AsHandle(intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

// Judges an open handle; null means a disk file. Directories are not told apart here, so Open has
// to catch them by their attributes first.
const FileKind* KindOf(HANDLE file) {
    switch (GetFileType(file)) {
        case FILE_TYPE_DISK:
            return nullptr;
        case FILE_TYPE_CHAR:
            return &kCharDevice;
        case FILE_TYPE_PIPE:
            return &kPipe;
        default:
            return &kOther;
    }
}

}  // namespace

PackageFile::~PackageFile() {
    Close();
}

bool PackageFile::Open(const std::string& path) {
    Close();
    const std::wstring wide = Utf8ToWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // CreateFileW without backup semantics fails on a directory with a plain access error, so the
    // directory is named before that. When the attributes cannot be had, the code goes on and lets
    // CreateFileW supply the reason.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        kind_ = &kDirectory;
        return false;
    }
    // Reading only; others may go on reading or writing it, as the C run time allows.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Taken at once and kept, since later calls may replace the thread's last error.
        const DWORD error = GetLastError();
        outOfFiles_ = error == ERROR_TOO_MANY_OPEN_FILES;
        error_ = Win32ErrorText(error);
        return false;
    }
    if ((kind_ = KindOf(file)) != nullptr) {
        CloseHandle(file);
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        // The text is made before CloseHandle, which could change the last error.
        error_ = Win32ErrorText(GetLastError());
        CloseHandle(file);
        return false;
    }
    fd_ = reinterpret_cast<intptr_t>(file);
    size_ = static_cast<uint64_t>(size.QuadPart);
    return true;
}

void PackageFile::Close() {
    // -1 is the closed mark and also the value of INVALID_HANDLE_VALUE, so it must not reach
    // CloseHandle.
    if (fd_ != -1) {
        CloseHandle(AsHandle(fd_));
    }
    fd_ = -1;
    size_ = 0;
    error_.clear();
    kind_ = nullptr;
    outOfFiles_ = false;
}

int64_t PackageFile::ReadAt(uint64_t offset, void* out, size_t length) const {
    auto* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < length) {
        // ReadFile takes a 32-bit count, so a round asks for 1 GiB at most; 3 GiB needs at least
        // three rounds. The minimum is taken before the cast, which would turn a length of exactly
        // 4 GiB into 0.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(length - done, 1u << 30));
        // The handle was opened without the overlapped flag, so ReadFile still waits; the
        // structure only carries the position. Position 0x100000010 splits into OffsetHigh 1 and
        // Offset 0x10.
        OVERLAPPED at{};
        const uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        if (!ReadFile(AsHandle(fd_), bytes + done, want, &got, &at)) {
            // A positional read that starts at or past the end fails with this code; it counts as
            // the end of the file, and the bytes of earlier rounds are returned.
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    CountPackageBytesRead(done);
    return static_cast<int64_t>(done);
}

// Both a short count and -1 differ from the size asked for, so either gives false; out may then
// hold some of the bytes.
bool PackageFile::ReadExactly(uint64_t offset, std::vector<uint8_t>& out) const {
    return ReadAt(offset, out.data(), out.size()) == static_cast<int64_t>(out.size());
}

}  // namespace qxv
