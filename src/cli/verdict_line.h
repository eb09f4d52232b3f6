#pragma once
// The one line a run of one board ends with on a terminal, after its live line.

#include <string>

#include "core/language.h"
#include "engines/run_outcome.h"

namespace qxv::cli {

// "upgrade succeeded in 1:23", "upgrade failed at step send-package: <why and what to
// try>", "upgrade stopped at step stream: <what that means for the board>". seconds: how
// long the run took; explanation: the run's own in language (see BoardResult), whose
// opening words the line says already are left out.
std::string VerdictLineText(const RunOutcome& outcome, double seconds,
                            const std::string& explanation, Language language = Language::kEnglish);

}  // namespace qxv::cli
