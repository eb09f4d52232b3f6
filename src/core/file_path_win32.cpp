/*
 * Turns the program's UTF-8 paths into wide Windows paths and, for the absolute form, back again.
 */
#include "core/file_path.h"

#include <windows.h>

#include "core/win32_text.h"

namespace qxv {

std::filesystem::path PathFromUtf8(const std::string& path) {
    return std::filesystem::path(Utf8ToWide(path));
}

std::string AbsolutePath(const std::string& path) {
    const std::wstring wide = Utf8ToWide(path);
    // Without a buffer the call returns the size including the terminating null; the second call
    // returns the length without it, so length >= size means the path did not fit.
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    return WideToUtf8(full);
}

}  // namespace qxv
