/*
 * Rewrites the run log's configuration block line by line for the screen, then adds two lines for
 * a serial link. SummaryLabels() reads the labels back out of such a text by the same line and tab
 * rules.
 */
#include "session/summary_view.h"

#include "core/text.h"
#include "engines/config_summary.h"
#include "package/product.h"

namespace qxv {

namespace {

// A closing line break adds no empty last line, but a blank line in the middle is kept:
// "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(from, end - from));
        // For a last line without a break this goes past the end of the text, which stops the
        // loop.
        from = end + 2;
    }
    return lines;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string ScreenSummary(const UpgradeSettings& settings, const ProductInfo& product,
                          Language language) {
    const std::string block = BuildConfigurationSummary(settings, product, language);
    // The product in the settings wins over the one passed in, and both rates shown below come
    // from it.
    const ProductInfo* rates = settings.product != nullptr ? settings.product : &product;
    std::string shown;
    for (const std::string& line : Lines(block)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            shown += Trimmed(line) + "\r\n";
            continue;
        }
        const std::string label = Trimmed(line.substr(0, tab));
        std::string value = Trimmed(line.substr(tab + 1));
        // Compared after trimming and in every language, so this depends on the block writing
        // exactly this word for a rate left alone.
        if (value == "default") {
            static constexpr BothLanguages kKept = {"%d (升级包默认)", "%d (the package's)"};
            value = Format(kKept.In(language), static_cast<int>(rates->commBaud));
        }
        shown += label + "\t" + value + "\r\n";
    }
    // An empty block stays an empty summary instead of becoming two lines without the rest.
    if (settings.linkType == Link::kCom && !block.empty()) {
        static constexpr BothLanguages kDownload = {"下载波特率:\t%d\r\n",
                                                    "Download rate:\t%d\r\n"};
        static constexpr BothLanguages kRestart = {"自动重启升级:\t%s\r\n",
                                                   "Restart automatically:\t%s\r\n"};
        static constexpr BothLanguages kYes = {"是", "yes"};
        static constexpr BothLanguages kNo = {"否 (按提示手动重新上电)",
                                              "no (power-cycle by hand when asked)"};
        shown += Format(kDownload.In(language), static_cast<int>(rates->downloadBaud));
        shown += Format(kRestart.In(language), (settings.autoRestart ? kYes : kNo).In(language));
    }
    return shown;
}

std::vector<std::string> SummaryLabels(const std::string& summary) {
    std::vector<std::string> labels;
    for (const std::string& line : Lines(summary)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            labels.push_back(line.substr(0, tab));
        }
    }
    return labels;
}

}  // namespace qxv
