#pragma once
// What an operator should know about an accepted package before it goes to a board:
// header values the tool would not offer, and links the package cannot go over. Every
// face that checks or runs a package says the same.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/said.h"
#include "package/product.h"

namespace qxv {

// product as validation left it (before an operator's rate replaces the package's);
// packageBytes the whole package's length. Names from the package are as they are: a
// face escapes them where it shows them.
std::vector<Said> PackageCautions(const ProductInfo& product, uint64_t packageBytes);

// The one of them a serial upgrade at the package's own rate has to say: a Comm_Baud
// that is neither 0 nor an offered rate.
std::optional<Said> CommBaudCaution(const ProductInfo& product);

}  // namespace qxv
