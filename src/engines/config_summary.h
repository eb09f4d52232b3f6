#pragma once
// The configuration summary that the wizard shows and that every run log records.

#include <string>

#include "core/language.h"
#include "core/upgrade_settings.h"

namespace qxv {

struct ProductInfo;
class RunLog;

// The summary text for settings, with the product line and model of product and the
// baud rate of settings.product, in language (the run log's is Chinese). Empty for a
// link type other than TCP or COM.
std::string BuildConfigurationSummary(const UpgradeSettings& settings, const ProductInfo& product,
                                      Language language = Language::kChinese);

// Writes the summary to log (the process-wide run log when null) between its two marker
// lines.
void WriteConfigurationLog(const std::string& summary, RunLog* log = nullptr);

}  // namespace qxv
