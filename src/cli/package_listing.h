#pragma once

#include <cstdio>
#include <string>

#include "package/product.h"

namespace qxv::cli {

// Prints the product of an accepted package and, for the master family, its module
// chain (the daemon program first). False with *error set when the file cannot be
// read or the chain leaves the file.
bool PrintPackageListing(const std::string& path, const ProductInfo& product, std::FILE* out,
                         std::string* error);

}  // namespace qxv::cli
