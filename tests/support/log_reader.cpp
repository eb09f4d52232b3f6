/*
 * Turns the bytes of a run log into UTF-8 lines in three steps: an optional byte order mark is
 * skipped, byte pairs are joined into UTF-16 units, and the units are converted while CR LF pairs
 * cut the lines. WithoutStamp works on one finished line, so callers choose whether to keep the
 * stamps.
 */
#include "support/log_reader.h"

#include <regex>

#include "support/temp_dir.h"

namespace qxv::test {

namespace {

// The lead byte tells the length and each later byte holds six bits: U+5347 becomes E5 8D 87.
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

}  // namespace

LogContents ReadRunLog(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    LogContents out;
    size_t i = 0;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        out.hasBom = true;
        i = 2;
    }
    std::u16string units;
    // A single odd byte at the end is dropped.
    for (; i + 1 < bytes.size(); i += 2) {
        units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    }
    std::string current;
    for (size_t k = 0; k < units.size(); ++k) {
        const char16_t u = units[k];
        // A lone LF stays inside its line, so a logged text may contain one.
        if (u == u'\r' && k + 1 < units.size() && units[k + 1] == u'\n') {
            out.lines.push_back(current);
            current.clear();
            ++k;
            continue;
        }
        if (u >= 0xD800 && u < 0xDC00 && k + 1 < units.size()) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t c = 0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00);
            AppendUtf8(current, c);
            ++k;
            continue;
        }
        AppendUtf8(current, u);
    }
    if (!current.empty()) {
        out.lines.push_back(current);  // an unterminated last line
    }
    return out;
}

std::string WithoutStamp(const std::string& line) {
    static const std::regex kStamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} => )");
    std::smatch m;
    if (std::regex_search(line, m, kStamp)) {
        return line.substr(m.length(0));
    }
    return line;
}

}  // namespace qxv::test
