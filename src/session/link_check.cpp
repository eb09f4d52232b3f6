#include "session/link_check.h"

namespace qxv {

bool LinkServes(const ProductInfo& product, int32_t linkType) {
    return linkType != kLinkTcp || product.family == kFamilySlave;
}

Said TcpRefusal(const std::string& productName) {
    return Say(TextId::kTcpRefused, productName.c_str());
}

std::string TcpRefusalText(const std::string& productName) {
    return TcpRefusal(productName).chinese;
}

}  // namespace qxv
