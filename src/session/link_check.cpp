#include "session/link_check.h"

#include "core/app_info.h"
#include "core/text.h"
#include "core/upgrade_settings.h"

namespace qxv {

bool LinkServes(const ProductInfo& product, int32_t linkType) {
    return linkType != kLinkTcp || product.family == kFamilySlave;
}

std::string TcpRefusalText(const std::string& productName) {
    return Format(kTcpRefusedFormat, productName.c_str());
}

}  // namespace qxv
