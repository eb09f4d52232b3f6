/*
 * On Windows a profile is replaced by writing a neighbouring file, flushing it and moving it over
 * the old one. The error code of a failed call is kept per thread until ProfileFileError turns it
 * into text, so that cleanup calls in between cannot change it.
 */
#include "session/station_profile.h"

#include <windows.h>

#include "core/text.h"
#include "core/win32_text.h"
#include "session/station_profile_file.h"

namespace qxv {

namespace {

// 0 means nothing is remembered; ProfileFileError then asks GetLastError itself, as for a failed
// read of a profile.
thread_local DWORD lastError = 0;

void Remember() {
    lastError = GetLastError();
}

}  // namespace

std::string ProfileFileError() {
    const DWORD code = lastError != 0 ? lastError : GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // The system allocates text, hence LocalFree; if it has no message, code 5 gives "error 5".
    std::string said = text != nullptr ? WideToUtf8(text) : Format("error %lu", code);
    LocalFree(text);
    // The message is placed inside longer sentences, so "Access is denied." loses its full stop
    // and line break.
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.')) {
        said.pop_back();
    }
    // Cleared so that a later failure is not reported with this code.
    lastError = 0;
    return said;
}

bool ReplaceProfileFile(const std::string& path, const std::string& text, std::string* error) {
    const std::wstring fresh = Utf8ToWide(path + ".saving");
    const HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Remember();
        *error = ProfileFileError();
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size() && FlushFileBuffers(file);
    if (!ok) {
        Remember();
    }
    // Closed before the move, because the file was opened without sharing and the open handle
    // would block it.
    CloseHandle(file);
    if (ok && !MoveFileExW(fresh.c_str(), Utf8ToWide(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Remember();
        ok = false;
    }
    if (!ok) {
        *error = ProfileFileError();
        DeleteFileW(fresh.c_str());
    }
    return ok;
}

bool MayChangeStationProfile(const std::string& path, std::string* why) {
    const std::wstring wide = Utf8ToWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Remember();
        *why = Format("%s cannot be read: %s", EscapeUnprintable(path).c_str(),
                      ProfileFileError().c_str());
        return false;
    }
    // Opening for writing tests the access rights without changing the contents, as OPEN_EXISTING
    // neither creates nor truncates.
    const HANDLE file =
        (attributes & FILE_ATTRIBUTE_READONLY) != 0
            ? INVALID_HANDLE_VALUE
            : CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *why = Format(
            "%s is read-only for this user: only whoever may change the profile "
            "file may unlock it",
            EscapeUnprintable(path).c_str());
        return false;
    }
    CloseHandle(file);
    return true;
}

}  // namespace qxv
