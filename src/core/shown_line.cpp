/*
 * Joins a stamp, a marker and a text into one line and splits such a line again. Both markers are
 * four characters long, which the splitting relies on.
 */
#include "core/shown_line.h"

namespace qxv {

namespace {

constexpr std::string_view kShown = " => ";
constexpr std::string_view kLogOnly = " .. ";

}  // namespace

std::string ShownLine::Line(Language language) const {
    std::string line = stamp;
    line += logOnly ? kLogOnly : kShown;
    line += said.In(language);
    line += "\r\n";
    return line;
}

ShownLine ShownLine::FromInfoLine(const std::string& line) {
    size_t at = line.find(kShown);
    const size_t logOnlyAt = line.find(kLogOnly);
    ShownLine shown;
    // The earlier marker decides, so " .. " inside the text of a " => " line does not make it
    // log-only. With neither marker the whole line becomes the text.
    shown.logOnly = logOnlyAt != std::string::npos && (at == std::string::npos || logOnlyAt < at);
    if (shown.logOnly) {
        at = logOnlyAt;
    }
    std::string text = line;
    if (at != std::string::npos) {
        shown.stamp = line.substr(0, at);
        text = line.substr(at + kShown.size());
    }
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
        text.resize(text.size() - 2);
    }
    shown.said = Said::Plain(std::move(text));
    return shown;
}

}  // namespace qxv
