#pragma once
// An upgrade package read once, whole, into memory: the bytes that are checked are the
// bytes that are sent. Reading takes one pass over the file and computes on the way the
// CRC-32 of the body (validation), the BLAKE2b-512 of the whole file (the signature's
// default form) and its SHA-256 (the records). The image never changes after it is read;
// every engine and every board of a station sends from the one image, shared through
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

#include "package/package_file.h"
#include "package/package_source.h"

namespace qxv {

// Why a package could not be read into an image.
struct PackageReadError {
    enum class Kind {
        kNone,
        kCannotOpen,      // text: the system's reason; outOfFiles as PackageFile says
        kNotRegularFile,  // fileKind: what the path names instead
        kNoMemory,        // the image does not fit in memory
        kReadError,       // the file did not give its bytes whole (an error, or it shrank)
        kNoDigests,       // the digests' library cannot be used; text says why
    };
    Kind kind = Kind::kNone;
    std::string text;
    const FileKind* fileKind = nullptr;
    bool outOfFiles = false;
};

class PackageImage final : public PackageSource {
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

    // The path it was read from (where its signature file lies beside it).
    const std::string& Path() const { return path_; }
    std::span<const uint8_t> Bytes() const { return {bytes_.get(), size_}; }
    uint64_t Size() const override { return size_; }
    int64_t ReadAt(uint64_t offset, void* out, size_t length) const override;

    // CRC-32 of everything after the 48-byte header (0 when there is nothing after it).
    uint32_t BodyCrc() const { return bodyCrc_; }
    const std::array<uint8_t, 64>& Blake2b512() const { return blake2b512_; }
    const std::array<uint8_t, 32>& Sha256() const { return sha256_; }
    // The SHA-256 in 64 lowercase hex digits.
    std::string Sha256Hex() const;

  private:
    PackageImage() = default;

    std::string path_;
    std::unique_ptr<uint8_t[]> bytes_;
    uint64_t size_ = 0;
    uint32_t bodyCrc_ = 0;
    std::array<uint8_t, 64> blake2b512_{};
    std::array<uint8_t, 32> sha256_{};
};

// bytes in lowercase hex digits, two per byte.
std::string LowerHex(std::span<const uint8_t> bytes);

}  // namespace qxv
