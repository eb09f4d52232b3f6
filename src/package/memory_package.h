#pragma once
// A package held in memory, read like a file: for checking bytes that never touched
// a disk (a download, a test, a fuzzer's input).

#include <cstdint>
#include <span>

#include "package/package_source.h"

namespace qxv {

class MemoryPackage final : public PackageSource {
  public:
    // The bytes are not copied: they must outlive the package.
    explicit MemoryPackage(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint64_t Size() const override { return bytes_.size(); }
    int64_t ReadAt(uint64_t offset, void* out, size_t length) const override;

  private:
    std::span<const uint8_t> bytes_;
};

}  // namespace qxv
