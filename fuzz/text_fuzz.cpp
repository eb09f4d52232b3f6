// The decoding of outside text: board output, package and module names, USB descriptors.
// Under a UTF-8 locale and under the C locale (ASCII, through iconv), every result must
// be valid UTF-8, and what is made for showing must hold no control character.
//
// Input: one byte of switches, then the text.
//   bit 0: 0 = the C.UTF-8 locale, 1 = the C locale

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Strict UTF-8: shortest forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        char32_t c = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2, c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3, c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4, c = b & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (t & 0x3F);
        }
        if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

// Shown text: valid UTF-8 without C0 controls, DEL or C1 controls (U+0080..U+009F).
void CheckShowable(const std::string& s, const char* what) {
    if (!IsUtf8(s)) {
        Broken(what);
    }
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b == 0x7F ||
            (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F)) {
            Broken(what);
        }
    }
}

void UseLocale(bool c) {
    static int current = -1;
    if (current != static_cast<int>(c)) {
        std::setlocale(LC_ALL, c ? "C" : "C.UTF-8");
        current = static_cast<int>(c);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qxv;
    if (size == 0) {
        return 0;
    }
    const bool cLocale = (data[0] & 1) != 0;
    UseLocale(cLocale);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string clean = SanitizeUtf8(text);
    if (!IsUtf8(clean) || SanitizeUtf8(clean) != clean) {
        Broken("SanitizeUtf8 leaves invalid UTF-8 or changes valid UTF-8");
    }
    if (IsUtf8(text) && clean != text) {
        Broken("SanitizeUtf8 changes valid UTF-8");
    }
    // Every code point of valid UTF-8 becomes one UTF-16 unit or one surrogate pair.
    const std::u16string wide = Utf8ToUtf16(clean);
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t u = wide[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (++i == wide.size() || wide[i] < 0xDC00 || wide[i] > 0xDFFF) {
                Broken("Utf8ToUtf16 leaves a lone high surrogate");
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            Broken("Utf8ToUtf16 leaves a lone low surrogate");
        }
    }

    const std::string escaped = EscapeUnprintable(text);
    CheckShowable(escaped, "EscapeUnprintable leaves something unshowable");
    if (EscapeUnprintable(escaped) != escaped) {
        Broken("EscapeUnprintable changes its own result");
    }
    CheckShowable(DisplayLocaleText(text), "DisplayLocaleText leaves something unshowable");
    if (!cLocale && DisplayLocaleText(text) != escaped) {
        Broken("DisplayLocaleText under UTF-8 differs from EscapeUnprintable");
    }
    if (!IsUtf8(DecodeLocaleText(text))) {
        Broken("DecodeLocaleText leaves invalid UTF-8");
    }

    bool ok = false;
    const std::string narrow = EncodeLocaleText(text, &ok);
    if (!cLocale && ok != IsUtf8(text)) {
        Broken("EncodeLocaleText under UTF-8 misjudges its input");
    }
    if (cLocale) {
        for (const char ch : narrow) {
            if (static_cast<unsigned char>(ch) >= 0x80) {
                Broken("EncodeLocaleText under the C locale leaves a byte outside ASCII");
            }
        }
    }
    if (ok && DecodeLocaleText(narrow) != text) {
        Broken("text that encoded without loss does not decode back");
    }

    const std::string_view field = FieldText(text.data(), text.size());
    if (field.size() > text.size() || field.find('\0') != std::string_view::npos) {
        Broken("FieldText reaches past the field or its first NUL");
    }
    return 0;
}
