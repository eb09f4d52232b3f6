#pragma once
// Text conversions at the edges of the program. Inside, every text is UTF-8 in a
// std::string; narrow texts from package files and boards are in the process
// locale's character set, and the run log is UTF-16LE.

#include <cstdarg>
#include <string>
#include <string_view>

namespace qxv {

// printf-style formatting into a std::string (UTF-8 arguments pass through %s).
std::string Format(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);

// value with decimals digits after a point, the same in every locale ("1.5", never
// "1,5"): for what scripts and spreadsheets read (events, records, progress lines).
std::string FixedText(double value, int decimals);

// Decodes narrow text in the locale's character set (on Windows: the ANSI code page)
// into UTF-8. Bytes that do not decode become U+FFFD; the call never fails.
std::string DecodeLocaleText(std::string_view bytes);

// Encodes UTF-8 into the locale's character set. Characters the set cannot hold
// become '?' and make *ok false (when ok is given).
std::string EncodeLocaleText(std::string_view utf8, bool* ok = nullptr);

// UTF-8 to UTF-16 code units; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

// The C string held in a fixed-size field: up to the first NUL, never past the field.
std::string_view FieldText(const char* field, size_t size);

// UTF-8 text made safe to show on a terminal or in a message box: control characters
// become \xNN (C1 controls and the bidirectional marks and overrides \uNNNN) and bytes that are not
// UTF-8 become \xNN; everything else stays as it is. The one escaping used wherever outside bytes
// are shown.
std::string EscapeUnprintable(std::string_view utf8);

// Narrow text in the locale's character set, decoded for showing: like
// DecodeLocaleText, but a byte that does not decode shows as \xNN, and control
// characters are escaped as EscapeUnprintable does.
std::string DisplayLocaleText(std::string_view bytes);

}  // namespace qxv
