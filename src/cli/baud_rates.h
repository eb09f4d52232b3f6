#pragma once
// The rates the serial page offers, as the command line takes and checks them: the
// wizard's own lists, as text.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "session/upgrade_options.h"
#include "session/wizard_flow.h"

namespace qxv::cli {

inline const std::vector<std::string> kCommRates = RateTexts(CommRates());
inline const std::vector<std::string> kDownloadRates = RateTexts(DownloadRates());

// "2400, 4800, ..., 460800": the communication rates for a message.
inline std::string OfferedCommRatesText() {
    std::string offered;
    for (const std::string& rate : kCommRates) {
        offered += (offered.empty() ? "" : ", ") + rate;
    }
    return offered;
}

}  // namespace qxv::cli
