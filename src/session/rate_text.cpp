#include "session/rate_text.h"

#include "core/text.h"

namespace qxv {

std::string RateText(double bytesPerSecond) {
    if (!(bytesPerSecond > 0)) {
        return "-";
    }
    static const char* const kUnits[] = {"B/s", "kB/s", "MB/s", "GB/s"};
    constexpr size_t kLastUnit = sizeof kUnits / sizeof kUnits[0] - 1;
    double value = bytesPerSecond;
    size_t unit = 0;
    // A value that would round to 1000 is written in the next unit ("1.00 MB/s", never
    // "1000 kB/s").
    while (unit < kLastUnit && value >= 999.5) {
        value /= 1000;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : value < 9.995 ? 2 : value < 99.95 ? 1 : 0;
    return FixedText(value, decimals) + " " + kUnits[unit];
}

}  // namespace qxv
