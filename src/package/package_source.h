#pragma once
// Where the bytes of a package come from: an open file or a buffer in memory.
// Validation and the module chain read through this, so they judge a buffer exactly
// as they judge a file.

#include <cstddef>
#include <cstdint>

namespace qxv {

class PackageSource {
  public:
    virtual ~PackageSource() = default;
    // The package's length in bytes.
    virtual uint64_t Size() const = 0;
    // Reads up to length bytes at offset; the count read (short only at the end of the
    // package), -1 on a read error.
    virtual int64_t ReadAt(uint64_t offset, void* out, size_t length) const = 0;
};

}  // namespace qxv
