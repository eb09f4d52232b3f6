/*
 * Words the outcome of a signature check; TrustRefusalText takes its Chinese text from
 * TrustRefusal, so message box and log state the same refusal.
 */
#include "session/package_trust_words.h"

#include "core/text.h"
#include "core/text_catalogue.h"

namespace qxv {

std::string SignerSummaryLine(const SignatureCheck& signature, Language language) {
    if (signature.state != SignatureState::kGood) {
        return {};
    }
    std::string line = Format(CatalogueText(TextId::kSignerKey, language), signature.keyId.c_str());
    // The comment is escaped because it may hold control characters; an empty one adds no
    // brackets.
    if (!signature.trustedComment.empty()) {
        line += " (" + EscapeUnprintable(signature.trustedComment) + ")";
    }
    return line + "\r\n";
}

Said TrustRefusal(const TrustDecision& decision) {
    return Say(TextId::kSignatureRefused, decision.reason.c_str());
}

std::string TrustRefusalText(const TrustDecision& decision) {
    return TrustRefusal(decision).chinese;
}

}  // namespace qxv
