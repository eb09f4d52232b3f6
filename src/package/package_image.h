#pragma once
// An upgrade package read once, whole, into memory: the bytes that are checked are the
// bytes that are sent. Reading takes one pass over the file and computes its digests on
// the way (see DigestedPackage). The image never changes after it is read; every engine
// and every board of a station sends from the one image, shared through
// std::shared_ptr<const PackageImage>, so a file changed on disk during a run changes
// nothing of it.
//
// The bytes live in one heap buffer filled by reads, not in a mapping of the file: a
// private mapping still shows what others write to the file until a page is copied (and
// a file cut short under it faults the process), so only a copy is the bytes validated.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "package/digested_package.h"
#include "package/package_file.h"

namespace qxv {

class PackageImage final : public DigestedPackage {
  public:
    // The file at path, whole, with its digests; null with *error when it cannot be.
    static std::shared_ptr<const PackageImage> Read(const std::string& path,
                                                    PackageReadError* error = nullptr);
    // The same from a file already open (read from its start to the length it had when
    // it was opened); path is what the image is known by.
    static std::shared_ptr<const PackageImage> Read(const PackageFile& file,
                                                    const std::string& path,
                                                    PackageReadError* error = nullptr);

    PackageImage(const PackageImage&) = delete;
    PackageImage& operator=(const PackageImage&) = delete;

    std::span<const uint8_t> Bytes() const { return {bytes_.get(), size_}; }
    // The SHA-256 of the bytes, which records name the package by.
    const std::array<uint8_t, 32>& Sha256() const { return digests_.sha256; }
    // The same in 64 lowercase hex digits.
    std::string Sha256Hex() const { return LowerHex(digests_.sha256); }
    std::span<const uint8_t> HeldBytes() const override { return Bytes(); }
    int64_t ReadAt(uint64_t offset, void* out, size_t length) const override;

  private:
    PackageImage() = default;

    std::unique_ptr<uint8_t[]> bytes_;
};

}  // namespace qxv
