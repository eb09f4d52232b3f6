#include "session/run_log_frame.h"

#include "core/app_info.h"
#include "core/run_log.h"
#include "core/text.h"

namespace qxv {

bool BeginRunLog(RunLog& log, const std::string& name) {
    const bool opened = log.Open(name, true);
    log.WriteLine(kLogStartLine);
    return opened;
}

void EndRunLog(RunLog& log) {
    log.WriteLine(kLogEndLine);
    log.Close();
}

std::string RunLogOpenFailedText(const std::string& fileName, const std::string& reason) {
    return Format("无法创建运行日志文件 %s: %s\n程序将继续运行, 但不记录运行日志.",
                  fileName.c_str(), reason.c_str());
}

}  // namespace qxv
