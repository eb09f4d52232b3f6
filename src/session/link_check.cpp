#include "session/link_check.h"

namespace qxv {

bool LinkServes(const ProductInfo& product, Link linkType) {
    return linkType != Link::kTcp || product.family == kFamilySlave;
}

Said TcpRefusal(const std::string& productName) {
    return Say(TextId::kTcpRefused, productName.c_str());
}

std::string TcpRefusalText(const std::string& productName) {
    return TcpRefusal(productName).chinese;
}

}  // namespace qxv
