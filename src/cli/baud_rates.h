#pragma once
// The rates the serial page offers, as the command line takes and checks them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qxv::cli {

inline const std::vector<std::string> kCommRates = {"2400",   "4800",   "9600",  "14400",
                                                    "19200",  "38400",  "57600", "115200",
                                                    "230400", "380400", "460800"};
inline const std::vector<std::string> kDownloadRates = {"115200", "230400", "460800"};

inline bool IsOfferedCommRate(uint32_t rate) {
    return std::find(kCommRates.begin(), kCommRates.end(), std::to_string(rate)) !=
           kCommRates.end();
}

}  // namespace qxv::cli
