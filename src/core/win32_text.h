#pragma once
// Where UTF-8 text meets a Win32 call: wide strings for the W functions, and the
// system's words for an error code. Used by the Windows side of each subsystem only.

#include <string>
#include <string_view>

namespace qxv {

// UTF-8 to the UTF-16 of the W functions (invalid sequences become U+FFFD).
std::wstring Utf8ToWide(std::string_view utf8);
// UTF-16 from a W function to UTF-8.
std::string WideToUtf8(std::wstring_view wide);

// The system's message for a GetLastError or WSAGetLastError code (FormatMessageW),
// without its line end; "error N" when the system has no text for it.
std::string Win32ErrorText(unsigned long code);

}  // namespace qxv
