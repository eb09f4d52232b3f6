// Narrow text in the process locale's character set (iconv), the POSIX side.

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "core/utf8_codec.h"

namespace qxv {

using namespace text_internal;

namespace {

// Gives the codeset of the locale that setlocale put in force; until the program calls it, that is
// the C locale's. The comparison is exact, so another spelling of UTF-8 takes the iconv path.
bool LocaleIsUtf8() {
    const char* cs = nl_langinfo(CODESET);
    return cs != nullptr && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// Converts with iconv; on an input byte that does not convert, calls onBad with that
// byte and skips it. Returns false when the conversion cannot be set up at all.
template <typename OnBad>
bool Convert(const char* to, const char* from, std::string_view in, std::string& out, OnBad onBad) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // One buffer serves every round: 10 input bytes get 56 bytes of room.
    std::vector<char> buf(4 * in.size() + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), dst - buf.data());
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means that buf is full. Its contents are already in out, and src stands
            // at the first unconverted byte, so the next round resumes there. Other errors, a
            // sequence cut off at the end of the input included, cost one byte.
            if (errno == E2BIG) {
                continue;
            }
            onBad(out, static_cast<unsigned char>(*src));
            ++src;
            --srcLeft;
            // Back to the initial shift state, so that the bytes after the skipped one are not
            // read in a state the failed sequence left behind.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return true;
}

}  // namespace

std::string DecodeLocaleText(std::string_view bytes) {
    if (LocaleIsUtf8()) {
        return SanitizeUtf8(bytes);
    }
    std::string out;
    const bool converted =
        Convert("UTF-8", nl_langinfo(CODESET), bytes, out,
                [](std::string& o, unsigned char) { AppendUtf8(o, kReplacement); });
    // Without a converter for the codeset, out is still empty and the bytes are taken as UTF-8.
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
        // Any difference means that sanitizing had to replace something, so the result no longer
        // says what the caller passed.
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
        // Nothing was converted: the caller gets its own UTF-8 back, and only *ok tells.
        return std::string(utf8);
    }
    return out;
}
std::string DisplayLocaleText(std::string_view bytes) {
    if (LocaleIsUtf8()) {
        return EscapeUnprintable(bytes);
    }
    std::string decoded;
    // A byte that does not convert stays readable as \xNN here, where DecodeLocaleText would put
    // U+FFFD.
    if (!Convert("UTF-8", nl_langinfo(CODESET), bytes, decoded, AppendByteEscape)) {
        return EscapeUnprintable(bytes);
    }
    return EscapeUnprintable(decoded);
}

}  // namespace qxv
