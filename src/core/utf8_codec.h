#pragma once
// The UTF-8 pieces that the text conversions of every OS share.

#include <string>
#include <string_view>

namespace qxv::text_internal {

inline constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c);

// Decodes one UTF-8 sequence at s[i]; returns the code point or kReplacement and
// advances i past what was consumed (at least one byte).
char32_t NextCodePoint(std::string_view s, size_t& i);

// "\xNN" for a byte that is shown rather than decoded.
void AppendByteEscape(std::string& out, unsigned char byte);

}  // namespace qxv::text_internal
