#pragma once
// The product named by an upgrade package, and the engine family that serves it.

#include <cstdint>
#include <string>

namespace qxv {

enum ProductFamily : int32_t {
    kFamilyUnsupported = 0,  // only as a result, never stored
    kFamilyMaster = 1,       // product line "KA905", master engine
    kFamilySlave = 2,        // product line "TERNA", slave engine
};

struct ProductInfo {
    std::string productName;
    int32_t family = kFamilyUnsupported;
    std::string productLine;
    std::string model;
    int32_t commBaud = 0;
    int32_t downloadBaud = 115200;
    bool userBaud = false;
};

// Classifies productName. When it is recognised, sets family, productLine and model
// and returns the family; otherwise returns 0 and leaves the record unchanged.
int32_t ClassifyProduct(ProductInfo& product);

}  // namespace qxv
