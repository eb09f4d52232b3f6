#include "core/text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qxv {

std::string FormatV(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) {
        return {};
    }
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = FormatV(fmt, args);
    va_end(args);
    return out;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at s[i]; returns the code point or kReplacement and
// advances i past what was consumed (at least one byte).
char32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += len;
    return c;
}

bool LocaleIsUtf8() {
    const char* cs = nl_langinfo(CODESET);
    return cs != nullptr && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

void AppendByteEscape(std::string& out, unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
}

// Converts with iconv; on an input byte that does not convert, calls onBad with that
// byte and skips it. Returns false when the conversion cannot be set up at all.
template <typename OnBad>
bool Convert(const char* to, const char* from, std::string_view in, std::string& out, OnBad onBad) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::vector<char> buf(4 * in.size() + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), dst - buf.data());
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            onBad(out, static_cast<unsigned char>(*src));
            ++src;
            --srcLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return true;
}

}  // namespace

std::string SanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        AppendUtf8(out, NextCodePoint(bytes, i));
    }
    return out;
}

std::string DecodeLocaleText(std::string_view bytes) {
    if (LocaleIsUtf8()) {
        return SanitizeUtf8(bytes);
    }
    std::string out;
    const bool converted =
        Convert("UTF-8", nl_langinfo(CODESET), bytes, out,
                [](std::string& o, unsigned char) { AppendUtf8(o, kReplacement); });
    if (!converted) {
        return SanitizeUtf8(bytes);
    }
    return out;
}

std::string EncodeLocaleText(std::string_view utf8, bool* ok) {
    if (ok != nullptr) {
        *ok = true;
    }
    if (LocaleIsUtf8()) {
        std::string clean = SanitizeUtf8(utf8);
        if (ok != nullptr && clean != utf8) {
            *ok = false;
        }
        return clean;
    }
    std::string out;
    const bool converted =
        Convert(nl_langinfo(CODESET), "UTF-8", utf8, out, [ok](std::string& o, unsigned char) {
            o += '?';
            if (ok != nullptr) {
                *ok = false;
            }
        });
    if (!converted) {
        if (ok != nullptr) {
            *ok = false;
        }
        return std::string(utf8);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const char32_t c = NextCodePoint(utf8, i);
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string_view FieldText(const char* field, size_t size) {
    const void* nul = std::memchr(field, 0, size);
    const size_t len = nul != nullptr ? static_cast<const char*>(nul) - field : size;
    return std::string_view(field, len);
}

std::string EscapeUnprintable(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t start = i;
        const char32_t c = NextCodePoint(utf8, i);
        if (c == kReplacement && i - start == 1) {
            AppendByteEscape(out, static_cast<unsigned char>(utf8[start]));
        } else if (c < 0x20 || c == 0x7F) {
            AppendByteEscape(out, static_cast<unsigned char>(c));
        } else if (c >= 0x80 && c <= 0x9F) {
            out += Format("\\u%04x", static_cast<unsigned>(c));
        } else {
            out.append(utf8.substr(start, i - start));
        }
    }
    return out;
}

std::string DisplayLocaleText(std::string_view bytes) {
    if (LocaleIsUtf8()) {
        return EscapeUnprintable(bytes);
    }
    std::string decoded;
    if (!Convert("UTF-8", nl_langinfo(CODESET), bytes, decoded, AppendByteEscape)) {
        return EscapeUnprintable(bytes);
    }
    return EscapeUnprintable(decoded);
}

}  // namespace qxv
