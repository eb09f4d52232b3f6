#include "session/run_log_frame.h"

#include "core/app_info.h"
#include "core/run_log.h"
#include "core/said.h"

namespace qxv {

bool BeginRunLog(RunLog& log, const std::string& name) {
    // A log created ahead (every board's before any board runs) is the run's.
    const bool opened = log.IsOpen() || log.Open(name, true);
    log.WriteLine(kLogStartLine);
    return opened;
}

void EndRunLog(RunLog& log) {
    log.WriteLine(kLogEndLine);
    log.Close();
}

std::string RunLogOpenFailedText(const std::string& fileName, const std::string& reason) {
    return Say(TextId::kRunLogOpenFailed, fileName.c_str(), reason.c_str()).Shown();
}

}  // namespace qxv
