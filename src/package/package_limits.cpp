/*
 * Compares sizes with the link limits, each limit itself still fitting; a model is measured after
 * EncodeLocaleText, not by its own byte count.
 */
#include "package/package_limits.h"

#include "core/text.h"

namespace qxv {

bool PackageLengthFits(uint64_t packageBytes) {
    return packageBytes <= kMaxPackageBytes;
}

bool FitsOneSerialTransfer(uint64_t packageBytes) {
    return packageBytes <= kMaxSerialImageBytes;
}

size_t HandshakeModelBytes(const std::string& model) {
    return EncodeLocaleText(model).size();
}

bool ModelFitsHandshake(const std::string& model) {
    return HandshakeModelBytes(model) <= kMaxHandshakeModelBytes;
}

}  // namespace qxv
