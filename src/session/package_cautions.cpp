/*
 * Gathers cautions and refuses nothing. PackageCautions puts the rate first, then, for
 * kFamilySlave only, the model's length and the package's size; each is tested on its own, so up
 * to three can come back. An empty vector means there is nothing to say.
 */
#include "session/package_cautions.h"

#include <string>
#include <utility>

#include "package/package_limits.h"
#include "session/wizard_flow.h"

namespace qxv {

std::optional<Said> CommBaudCaution(const ProductInfo& product) {
    // A package's own rate of 0 has become the family's default, which is offered.
    if (IsOfferedCommRate(product.commBaud)) {
        return std::nullopt;
    }
    // The separator goes in front of each rate but the first, so rates of 9600 and 19200 would
    // read "9600, 19200" with no trailing comma.
    std::string offered;
    for (const int32_t rate : CommRates()) {
        offered += (offered.empty() ? "" : ", ") + std::to_string(rate);
    }
    return Say(TextId::kCautionCommBaud, static_cast<uint32_t>(product.commBaud), offered.c_str());
}

std::vector<Said> PackageCautions(const ProductInfo& product, uint64_t packageBytes) {
    std::vector<Said> cautions;
    if (std::optional<Said> rate = CommBaudCaution(product)) {
        cautions.push_back(std::move(*rate));
    }
    if (product.family == kFamilySlave) {
        if (!ModelFitsHandshake(product.model)) {
            cautions.push_back(Say(TextId::kCautionModelTooLong, product.model.c_str(),
                                   HandshakeModelBytes(product.model), kMaxHandshakeModelBytes));
        }
        if (!FitsOneSerialTransfer(packageBytes)) {
            cautions.push_back(Say(TextId::kCautionTooLargeForSerial,
                                   static_cast<unsigned long long>(packageBytes),
                                   static_cast<unsigned long long>(kMaxSerialImageBytes)));
        }
    }
    return cautions;
}

}  // namespace qxv
