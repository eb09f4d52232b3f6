/*
 * Takes the fields and the offset from one localtime_r result, so they cannot disagree.
 */
#include "session/local_time.h"

namespace qxv {

LocalMoment LocalMomentOf(std::time_t when) {
    LocalMoment moment;
    localtime_r(&when, &moment.fields);
    moment.utcOffsetSeconds = moment.fields.tm_gmtoff;
    return moment;
}

}  // namespace qxv
