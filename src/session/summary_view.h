#pragma once
// The summary page's text as the operator reads it: the run log's configuration block
// (kept as it is), with the blanks that pad labels taken out, the communication rate
// named even where the operator kept the package's, and the download rate and the
// automatic restart added for a serial link. Each line is "label\tvalue"; a face sets
// one tab stop past the longest label, so the values line up.

#include <string>
#include <vector>

#include "core/language.h"
#include "core/upgrade_settings.h"

namespace qxv {

struct ProductInfo;

std::string ScreenSummary(const UpgradeSettings& settings, const ProductInfo& product,
                          Language language);

// The labels of a summary text (what comes before each line's tab), for the tab stop.
std::vector<std::string> SummaryLabels(const std::string& summary);

}  // namespace qxv
