/*
 * Carries text between the program's UTF-8 strings and the UTF-16 of the W functions. The two
 * conversions only copy units between string types, which the assertion on wchar_t's size permits,
 * and the error lookup passes its message through them too.
 */
#include "core/win32_text.h"

#include <windows.h>

#include "core/text.h"

namespace qxv {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the W functions take UTF-16");

std::wstring Utf8ToWide(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    return std::wstring(units.begin(), units.end());
}

std::string WideToUtf8(std::wstring_view wide) {
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::string Win32ErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    // No insert arguments are passed, so placeholders in a message must be left as they are.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        text = WideToUtf8(std::wstring_view(buffer, length));
    }
    // The system allocated this buffer; it is freed only after text has its own copy.
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? Format("error %lu", code) : text;
}

}  // namespace qxv
