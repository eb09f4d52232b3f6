/*
 * Decides from the product, the link and the package size whether an upgrade can go ahead, and
 * words the refusal if not. CheckLink tries its reasons in order and reports the first that
 * applies; with none, the result keeps kNone and converts to false.
 */
#include "session/link_check.h"

#include "package/package_limits.h"
#include "serial/xmodem.h"

namespace qxv {

// Breaks the build if either limit is changed alone, which would let CheckLink accept a size the
// sender does not take, or refuse one it does.
static_assert(kMaxSerialImageBytes == static_cast<uint64_t>(kXmodemMaxImageSize),
              "the serial limit is the XMODEM sender's");

bool LinkServes(const ProductInfo& product, Link linkType) {
    // Only TCP depends on the family; for any other link this is true whatever the product.
    return linkType != Link::kTcp || product.family == kFamilySlave;
}

Said TcpRefusal(const std::string& productName) {
    return Say(TextId::kTcpRefused, productName.c_str());
}

std::string TcpRefusalText(const std::string& productName) {
    return TcpRefusal(productName).chinese;
}

LinkRefusal CheckLink(const ProductInfo& product, Link linkType, uint64_t packageBytes) {
    LinkRefusal refusal;
    if (!LinkServes(product, linkType)) {
        const std::string& name = product.productName;
        refusal.kind = LinkRefusal::Kind::kNoTcpService;
        refusal.message = TcpRefusal(name);
        refusal.explanation = Say(TextId::kWhyNoTcpService, name.c_str());
    } else if (linkType == Link::kTcp && !ModelFitsHandshake(product.model)) {
        const std::string& model = product.model;
        refusal.kind = LinkRefusal::Kind::kModelTooLong;
        refusal.message = Say(TextId::kModelTooLongForTcp, model.c_str(),
                              HandshakeModelBytes(product.model), kMaxHandshakeModelBytes);
        refusal.explanation = Say(TextId::kWhyModelTooLong, model.c_str(), kMaxHandshakeModelBytes);
    } else if (linkType == Link::kCom && product.family == kFamilySlave &&
               !FitsOneSerialTransfer(packageBytes)) {
        const auto bytes = static_cast<unsigned long long>(packageBytes);
        const auto most = static_cast<unsigned long long>(kMaxSerialImageBytes);
        refusal.kind = LinkRefusal::Kind::kTooLargeForSerial;
        refusal.message = Say(TextId::kTooLargeForSerial, bytes, most);
        refusal.explanation = Say(TextId::kWhyTooLargeForSerial, bytes, most);
    }
    return refusal;
}

}  // namespace qxv
