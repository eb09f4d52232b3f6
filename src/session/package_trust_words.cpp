#include "session/package_trust_words.h"

#include "core/text.h"

namespace qxv {

std::string SignerSummaryLine(const SignatureCheck& signature) {
    if (signature.state != SignatureState::kGood) {
        return {};
    }
    std::string line = "签名密钥:\t" + signature.keyId;
    if (!signature.trustedComment.empty()) {
        line += " (" + EscapeUnprintable(signature.trustedComment) + ")";
    }
    return line + "\r\n";
}

std::string TrustRefusalText(const TrustDecision& decision) {
    return "升级包签名验证失败: " + decision.reason;
}

}  // namespace qxv
