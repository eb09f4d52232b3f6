#pragma once
// How a package's signature and its refusal are worded where people look: the summary
// and the configuration block, the run log, the GUIs' message box.

#include <string>

#include "core/language.h"
#include "core/said.h"
#include "package/package_trust.h"

namespace qxv {

// The summary's line naming the signer of a package with a good signature (CR LF ended),
// or nothing for any other package, so that an unsigned package's summary is as before.
std::string SignerSummaryLine(const SignatureCheck& signature,
                              Language language = Language::kChinese);

// The refusal of a package the trusted keys refuse: the message box shows it in the
// display language, the run log keeps the Chinese text (TrustRefusalText).
Said TrustRefusal(const TrustDecision& decision);
std::string TrustRefusalText(const TrustDecision& decision);

}  // namespace qxv
