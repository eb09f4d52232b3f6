#pragma once
// Which link a product's board can be upgraded over: the TCP upgrade service is the
// slave family's only.

#include <cstdint>
#include <string>

#include "core/said.h"
#include "core/upgrade_settings.h"
#include "package/product.h"

namespace qxv {

bool LinkServes(const ProductInfo& product, Link linkType);

// The refusal of the TCP link for a product, with productName as it is to be shown: in
// both languages, and the Chinese text that logs and records keep.
Said TcpRefusal(const std::string& productName);
std::string TcpRefusalText(const std::string& productName);

}  // namespace qxv
