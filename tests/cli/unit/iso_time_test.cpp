// The stamps of records and events: local time with the zone's offset at that moment, on
// every system (Windows has no tm_gmtoff; its offset is worked out).

#include "session/iso_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

namespace qxv::cli {
namespace {

using std::chrono::system_clock;

void SetZoneVariable(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone != nullptr ? zone : "");  // empty removes it
    _tzset();
#else
    zone != nullptr ? setenv("TZ", zone, 1) : unsetenv("TZ");
    tzset();
#endif
}

// Keeps the process's time zone variable as it was when the test began.
class SavedZone {
  public:
    SavedZone() {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
            hadOld_ = true;
        }
    }
    ~SavedZone() { SetZoneVariable(hadOld_ ? old_.c_str() : nullptr); }

  private:
    std::string old_;
    bool hadOld_ = false;
};

// Makes the named zone (with its summer-time rules) the machine's own, where the test
// can: on Linux through TZ; on Windows only the system's zone has those rules, and it is
// that zone only when Wine was started with TZ naming it (the Windows test run does so).
bool UseMachineZone(const char* name) {
#ifdef _WIN32
    const char* given = std::getenv("TZ");
    if (given == nullptr || std::string(given) != name) {
        return false;
    }
    SetZoneVariable(nullptr);  // the run time takes the system's zone when TZ is unset
#else
    SetZoneVariable(name);
#endif
    return true;
}

// The moment a stamp names, from its own fields and offset, in seconds since 1970.
int64_t MomentOf(const std::string& stamp) {
    std::smatch m;
    const std::regex form(
        R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{3})([+-])(\d\d):(\d\d))");
    if (!std::regex_match(stamp, m, form)) {
        ADD_FAILURE() << "not an ISO 8601 stamp with zone: " << stamp;
        return 0;
    }
    auto n = [&m](int i) { return std::stoi(m[i].str()); };
    const std::chrono::year_month_day day{std::chrono::year(n(1)), std::chrono::month(n(2)),
                                          std::chrono::day(n(3))};
    const int64_t days = std::chrono::sys_days(day).time_since_epoch().count();
    const int64_t offset = (m[8].str() == "-" ? -1 : 1) * (n(9) * 3600 + n(10) * 60);
    return days * 86400 + n(4) * 3600 + n(5) * 60 + n(6) - offset;
}

system_clock::time_point At(int year, int month, int day, int hour, int minute, int ms) {
    const auto date = std::chrono::sys_days(std::chrono::year_month_day{
        std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)});
    return date + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::milliseconds(ms);
}

int64_t SecondsOf(system_clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

TEST(IsoTime, FixedZonesGiveTheirOffsetBothWays) {
    // Zones in the form both systems' TZ reads: behind and ahead of UTC, half and
    // three-quarter hours.
    const struct {
        const char* zone;
        system_clock::time_point when;
        const char* stamp;
    } cases[] = {
        {"UTC0", At(2026, 3, 1, 9, 5, 7), "2026-03-01T09:05:00.007+00:00"},
        {"CET-1", At(2026, 1, 15, 8, 5, 42), "2026-01-15T09:05:00.042+01:00"},
        {"EST5", At(2026, 1, 15, 3, 0, 999), "2026-01-14T22:00:00.999-05:00"},
        {"IST-5:30", At(2026, 7, 15, 12, 0, 500), "2026-07-15T17:30:00.500+05:30"},
        {"NPT-5:45", At(2026, 12, 31, 18, 30, 0), "2027-01-01T00:15:00.000+05:45"},
        {"NST3:30", At(2026, 1, 1, 1, 0, 1), "2025-12-31T21:30:00.001-03:30"},
    };
    for (const auto& c : cases) {
        SavedZone keep;
        SetZoneVariable(c.zone);
        const std::string stamp = IsoTime(c.when);
        EXPECT_EQ(stamp, c.stamp) << c.zone;
        EXPECT_EQ(MomentOf(stamp), SecondsOf(c.when)) << c.zone;
    }
}

TEST(IsoTime, SummerTimeOfTheMachinesZoneMovesTheFieldsAndTheOffset) {
    const struct {
        const char* zone;
        system_clock::time_point when;
        const char* stamp;
    } cases[] = {
        {"Europe/Berlin", At(2026, 1, 15, 8, 5, 42), "2026-01-15T09:05:00.042+01:00"},
        {"Europe/Berlin", At(2026, 7, 15, 23, 30, 7), "2026-07-16T01:30:00.007+02:00"},
        {"America/New_York", At(2026, 1, 15, 3, 0, 999), "2026-01-14T22:00:00.999-05:00"},
        {"America/New_York", At(2026, 7, 15, 12, 0, 0), "2026-07-15T08:00:00.000-04:00"},
    };
    int checked = 0;
    for (const auto& c : cases) {
        SavedZone keep;
        if (!UseMachineZone(c.zone)) {
            continue;
        }
        const std::string stamp = IsoTime(c.when);
        EXPECT_EQ(stamp, c.stamp) << c.zone;
        EXPECT_EQ(MomentOf(stamp), SecondsOf(c.when)) << c.zone;
        ++checked;
    }
    if (checked == 0) {
        GTEST_SKIP() << "the machine's zone is none of these (under Wine: start it with "
                        "TZ=Europe/Berlin)";
    }
}

TEST(IsoTime, NamesTheMomentInTheMachinesOwnZone) {
    const system_clock::time_point now = system_clock::now();
    EXPECT_EQ(MomentOf(IsoTime(now)), SecondsOf(now));
}

}  // namespace
}  // namespace qxv::cli
