/*
 * Tries a fixed set of whole names first, then the line-and-model form, and sends both through
 * Assign, the one place that writes to the record.
 */
#include "package/product.h"

#include <string_view>

namespace qxv {

namespace {

constexpr std::string_view kLineSlave = "TERNA";
constexpr std::string_view kLineMaster = "KA905";

int32_t Assign(ProductInfo& p, int32_t family, std::string_view line, std::string model) {
    p.family = family;
    p.productLine = std::string(line);
    p.model = std::move(model);
    return family;
}

}  // namespace

int32_t ClassifyProduct(ProductInfo& p) {
    const std::string& name = p.productName;
    if (name == "KC6E9" || name == "KC517" || name == "KC626") {
        return Assign(p, kFamilySlave, kLineSlave, name);
    }
    if (name == "KA731" || name == "KA842") {
        return Assign(p, kFamilyMaster, kLineMaster, name);
    }
    // "LINE:MODEL" with the first colon right after a five-character line.
    if (name.find(':') != 5) {
        return kFamilyUnsupported;
    }
    const std::string_view line = std::string_view(name).substr(0, 5);
    // With the colon at index 5 the name has at least six characters, so this cannot throw.
    // "TERNA:X1" gives line "TERNA" and model "X1"; "TERNA:" is recognised too, with an empty
    // model.
    std::string model = name.substr(6);
    if (line == kLineSlave) {
        return Assign(p, kFamilySlave, kLineSlave, std::move(model));
    }
    if (line == kLineMaster) {
        return Assign(p, kFamilyMaster, kLineMaster, std::move(model));
    }
    return kFamilyUnsupported;
}

}  // namespace qxv
