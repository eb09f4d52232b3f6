/*
 * Formats a time point as local time, with the UTC offset that LocalMomentOf reports for that same
 * moment.
 */
#include "session/iso_time.h"

#include "core/text.h"
#include "session/local_time.h"

namespace qxv {

std::string IsoTime(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    const LocalMoment local = LocalMomentOf(t);
    const std::tm& tm = local.fields;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    const long offset = local.utcOffsetSeconds;
    // The sign is printed separately, so the division works on the magnitude: an offset of -12600
    // seconds gives 210 minutes and prints as "-03:30".
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    return Format("%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms < 0 ? ms + 1000 : ms), offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
}

}  // namespace qxv
