// Package validation from memory: the header, the product name and its classification,
// the body's CRC-32 and length. An accepted package must really hold what the header
// promises; any other input ends in one of the refusals.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "engine_run.h"
#include "package/crc32.h"
#include "package/memory_package.h"
#include "package/package_format.h"
#include "package/product.h"
#include "package/validate.h"

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qxv::fuzz::PrepareProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qxv;
    ProductInfo product;
    const int32_t result = ValidatePackage(MemoryPackage(std::span(data, size)), product);
    if (result != kPackageAccepted) {
        if (result != kPackageUnsupported && result != kPackageContentError) {
            Broken("a package in memory can only be accepted, unsupported or broken");
        }
        return 0;
    }
    if (size < FW_PKG_HEAD::kSize) {
        Broken("accepted without a whole header");
    }
    const FW_PKG_HEAD head = FW_PKG_HEAD::Parse(data);
    if (head.FW_Size != size - FW_PKG_HEAD::kSize ||
        head.FW_CRC != Crc32(data + FW_PKG_HEAD::kSize, size - FW_PKG_HEAD::kSize)) {
        Broken("accepted a body that its header does not describe");
    }
    ProductInfo again;
    again.productName = product.productName;
    if (ClassifyProduct(again) != product.family || again.model != product.model) {
        Broken("accepted a product that does not classify as recorded");
    }
    if (product.commBaud == 0 || product.userBaud) {
        Broken("accepted without a rate from the package");
    }
    return 0;
}
