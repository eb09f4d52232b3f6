/*
 * Serves reads from a byte span in memory, cutting each one short at the span's end; from there on
 * a read returns 0.
 */
#include "package/memory_package.h"

#include <algorithm>
#include <cstring>

namespace qxv {

int64_t MemoryPackage::ReadAt(uint64_t offset, void* out, size_t length) const {
    if (offset >= bytes_.size()) {
        return 0;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, bytes_.size() - offset));
    if (n > 0) {
        std::memcpy(out, bytes_.data() + offset, n);
    }
    return static_cast<int64_t>(n);
}

}  // namespace qxv
