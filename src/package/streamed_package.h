#pragma once
// A package judged without being held: one pass over the open file through a small
// reused buffer gives the same digests an image has, and later reads (the header, a
// module chain) go to the file again as small reads. For a command that only checks a
// package and sends nothing; what is sent is always sent from a PackageImage.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "package/digested_package.h"
#include "package/package_file.h"

namespace qxv {

class StreamedPackage final : public DigestedPackage {
  public:
    // Reads file (open, from its start to the length it had when it was opened) once for
    // its digests and keeps it open for later reads; path is what it is known by. Held:
    // the header, or the whole file when holdWhole is set (later reads then come from the
    // bytes digested) or when the signature covers the file itself. Null with *error when
    // it cannot be read whole.
    static std::shared_ptr<const StreamedPackage> Read(std::shared_ptr<const PackageFile> file,
                                                       const std::string& path, bool holdWhole,
                                                       PackageReadError* error = nullptr);

    StreamedPackage(const StreamedPackage&) = delete;
    StreamedPackage& operator=(const StreamedPackage&) = delete;

    std::span<const uint8_t> HeldBytes() const override { return held_; }
    // From the held bytes where they cover the range, else from the file.
    int64_t ReadAt(uint64_t offset, void* out, size_t length) const override;

  private:
    StreamedPackage() = default;

    std::shared_ptr<const PackageFile> file_;
    std::vector<uint8_t> held_;
};

}  // namespace qxv
