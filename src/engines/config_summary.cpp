/*
 * Fills a catalogue text with the product, package path and link settings, and writes such a
 * summary to a run log between marker lines.
 */
#include "engines/config_summary.h"

#include "core/run_log.h"
#include "core/text.h"
#include "core/text_catalogue.h"
#include "package/product.h"

namespace qxv {

std::string BuildConfigurationSummary(const UpgradeSettings& s, const ProductInfo& product,
                                      Language language) {
    const char* line = product.productLine.c_str();
    const char* model = product.model.c_str();
    const char* path = s.packagePath.c_str();
    const auto text = [language](TextId id) { return CatalogueText(id, language); };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The arguments must match the placeholders of the catalogue text in number, order and type,
    // in every language: the format is not a literal, so the compiler cannot compare them.
    if (s.linkType == Link::kTcp) {
        return Format(text(TextId::kSummaryTcp), line, model, path, s.receiverIp.c_str(),
                      s.receiverPort.c_str(),
                      text(s.rebootAfterUpgrade ? TextId::kYes : TextId::kNo));
    }
    if (s.linkType == Link::kCom) {
        // The rate comes from s.product, not from the product parameter; when it is null or
        // userBaud is unset, the text without a rate is used.
        if (s.product != nullptr && s.product->userBaud) {
            return Format(text(TextId::kSummarySerial), line, model, path, s.comPort.c_str(),
                          static_cast<unsigned>(s.product->commBaud));
        }
        return Format(text(TextId::kSummarySerialDefault), line, model, path, s.comPort.c_str());
    }
#pragma GCC diagnostic pop
    return {};
}

void WriteConfigurationLog(const std::string& summary, RunLog* runLog) {
    RunLog& log = runLog != nullptr ? *runLog : RunLog::Instance();
    log.WriteLine("配置信息开始\n" + summary);
    log.WriteLine("配置信息结束\n");
}

}  // namespace qxv
