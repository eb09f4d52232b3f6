#pragma once
// A moment in local time together with the zone's offset from UTC at that moment (summer
// time included), for the stamps of machine-readable output. One implementation per OS
// (local_time_posix.cpp, local_time_win32.cpp).

#include <ctime>

namespace qxv {

struct LocalMoment {
    std::tm fields{};
    long utcOffsetSeconds = 0;  // east of UTC is positive
};

LocalMoment LocalMomentOf(std::time_t when);

}  // namespace qxv
