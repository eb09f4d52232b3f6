#pragma once
// The rates the serial page offers, as the command line takes and checks them: the
// wizard's own lists, as text.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "session/wizard_flow.h"

namespace qxv::cli {

inline std::vector<std::string> RateTexts(std::span<const int32_t> rates) {
    std::vector<std::string> texts;
    for (const int32_t rate : rates) {
        texts.push_back(std::to_string(rate));
    }
    return texts;
}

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
