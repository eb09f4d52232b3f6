/*
 * Fills a fixed two-line Chinese message with the file name and the reason.
 */
#include "session/run_log_notice.h"

#include "core/text.h"

namespace qxv {

std::string RunLogOpenFailedText(const std::string& fileName, const std::string& reason) {
    return Format("无法创建运行日志文件 %s: %s\n程序将继续运行, 但不记录运行日志.",
                  fileName.c_str(), reason.c_str());
}

}  // namespace qxv
