#pragma once
// One line an engine shows, as the window and its observers get it: the stamp, the text
// in both languages and whether it is a line of the run log's only (shown with -v).

#include <string>

#include "core/said.h"

namespace qxv {

struct ShownLine {
    std::string stamp;  // "2026-12-16 14:03:07:123"
    bool logOnly = false;
    Said said;

    // As the information box shows it: "stamp => text" (" .. " for a log-only line) and
    // CR LF.
    std::string Line(Language language) const;
    std::string Line() const { return Line(DisplayLanguage()); }

    // A finished line taken apart again; its text is the same in both languages.
    static ShownLine FromInfoLine(const std::string& line);
};

}  // namespace qxv
