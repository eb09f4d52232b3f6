// Windows has no tm_gmtoff: the offset is what the C run time's own local time differs
// from UTC by, so the fields and the offset always agree (summer time, and a TZ variable
// when one is set, included).

#include "session/local_time.h"

namespace qxv {

LocalMoment LocalMomentOf(std::time_t when) {
    LocalMoment moment;
    if (localtime_s(&moment.fields, &when) != 0) {
        return moment;
    }
    std::tm asUtc = moment.fields;  // _mkgmtime normalises its argument
    const std::time_t shifted = _mkgmtime(&asUtc);
    if (shifted != static_cast<std::time_t>(-1)) {
        moment.utcOffsetSeconds = static_cast<long>(shifted - when);
    }
    return moment;
}

}  // namespace qxv
