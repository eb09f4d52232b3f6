#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "package/package_source.h"
#include "package/package_trust.h"
#include "package/product.h"

namespace qxv::cli {

// Prints the product of an accepted package and, for the master family, its module
// chain (the daemon program first), read from package (the file at path, as it was read
// and validated); texts from the package are shown escaped. False with *error set when
// the package cannot be read or the chain leaves it. With json the same is one JSON object
// on one line ("v": 1; texts as read, not escaped). When trust is given, its signature and
// decision follow (in the JSON object: "signature" and "trust", and "accepted" is the
// decision).
bool PrintPackageListing(const std::string& path, const PackageSource& package,
                         const ProductInfo& product, std::FILE* out, std::string* error,
                         bool json = false, const TrustDecision* trust = nullptr);

}  // namespace qxv::cli
