// Narrow text in the ANSI code page (GetACP), the Windows side: package texts such as
// Product_Name and Module_Name are decoded with it, as the Windows program always did.

#include <windows.h>

#include "core/text.h"
#include "core/utf8_codec.h"

namespace qxv {

using namespace text_internal;

namespace {

// One character of the code page at bytes[i]: its length in bytes (a lead byte of a
// double-byte page takes its trail byte with it).
size_t CharLength(UINT codePage, std::string_view bytes, size_t i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x80 && IsDBCSLeadByteEx(codePage, b) && i + 1 < bytes.size()) {
        return 2;
    }
    return 1;
}

// Decodes the code page's characters one by one, so that a byte that does not decode
// costs only itself; onBad(out, byte) says what it becomes.
template <typename OnBad>
std::string Decode(std::string_view bytes, OnBad onBad) {
    const UINT codePage = GetACP();
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const size_t length = CharLength(codePage, bytes, i);
        wchar_t wide[4];
        const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data() + i,
                                          static_cast<int>(length), wide, 4);
        if (n <= 0) {
            onBad(out, b);
            ++i;
            continue;
        }
        out += Utf16ToUtf8(std::u16string(wide, wide + n));
        i += length;
    }
    return out;
}

bool AnsiIsUtf8() {
    return GetACP() == CP_UTF8;
}

}  // namespace

std::string DecodeLocaleText(std::string_view bytes) {
    if (AnsiIsUtf8()) {
        return SanitizeUtf8(bytes);
    }
    return Decode(bytes, [](std::string& out, unsigned char) { AppendUtf8(out, kReplacement); });
}

std::string EncodeLocaleText(std::string_view utf8, bool* ok) {
    if (ok != nullptr) {
        *ok = true;
    }
    if (AnsiIsUtf8()) {
        std::string clean = SanitizeUtf8(utf8);
        if (ok != nullptr && clean != utf8) {
            *ok = false;
        }
        return clean;
    }
    const UINT codePage = GetACP();
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t start = i;
        const char32_t c = NextCodePoint(utf8, i);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const std::u16string units = Utf8ToUtf16(utf8.substr(start, i - start));
        char narrow[8];
        BOOL usedDefault = FALSE;
        const int n = c == kReplacement && i - start == 1
                          ? 0
                          : WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS,
                                                reinterpret_cast<const wchar_t*>(units.data()),
                                                static_cast<int>(units.size()), narrow,
                                                sizeof narrow, nullptr, &usedDefault);
        if (n <= 0 || usedDefault) {
            out += '?';
            if (ok != nullptr) {
                *ok = false;
            }
            continue;
        }
        out.append(narrow, static_cast<size_t>(n));
    }
    return out;
}

std::string DisplayLocaleText(std::string_view bytes) {
    if (AnsiIsUtf8()) {
        return EscapeUnprintable(bytes);
    }
    return EscapeUnprintable(Decode(bytes, AppendByteEscape));
}

}  // namespace qxv
