#include "engines/config_summary.h"

#include "core/run_log.h"
#include "core/text.h"
#include "package/product.h"

namespace qxv {

std::string BuildConfigurationSummary(const UpgradeSettings& s, const ProductInfo& product) {
    const char* line = product.productLine.c_str();
    const char* model = product.model.c_str();
    if (s.linkType == kLinkTcp) {
        return Format(
            "产线名称:\t%s \r\n产品名称:\t%s \r\n升级包文件:\t%s\r\n升级方式:\t网络\r\n"
            "接收机IP:\t%s\r\nTCP端口:\t%s\r\n升级后自动重启接收机:\t%s\r\n",
            line, model, s.packagePath.c_str(), s.receiverIp.c_str(), s.receiverPort.c_str(),
            s.rebootAfterUpgrade ? "是" : "否");
    }
    if (s.linkType == kLinkCom) {
        if (s.product != nullptr && s.product->userBaud) {
            return Format(
                "产线名称:\t%s \r\n产品名称:\t%s \r\n升级包文件:\t%s\r\n升级方式:\t串口\r\n"
                "本地串口:\t%s\r\n波特率:       \t%u\r\n",
                line, model, s.packagePath.c_str(), s.comPort.c_str(),
                static_cast<unsigned>(s.product->commBaud));
        }
        return Format(
            "产线名称:\t%s \r\n产品名称:\t%s \r\n升级包文件:\t%s\r\n升级方式:\t串口\r\n"
            "本地串口:\t%s\r\n波特率:       \tdefault\r\n",
            line, model, s.packagePath.c_str(), s.comPort.c_str());
    }
    return {};
}

void WriteConfigurationLog(const std::string& summary, RunLog* runLog) {
    RunLog& log = runLog != nullptr ? *runLog : RunLog::Instance();
    log.WriteLine("配置信息开始\n" + summary);
    log.WriteLine("配置信息结束\n");
}

}  // namespace qxv
