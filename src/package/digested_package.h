#pragma once
// A package read once from its file with its digests computed on the way: the CRC-32 of
// the body (validation), the BLAKE2b-512 of the whole file (the signature's default
// form) and, for a package that is sent, its SHA-256 (the records). A PackageImage holds
// every byte of it; a StreamedPackage held only a small buffer while it was read and
// answers further reads from the file.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "package/package_file.h"
#include "package/package_source.h"

namespace qxv {

// Why a package could not be read.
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

struct PackageDigests {
    uint32_t bodyCrc = 0;  // of everything after the 48-byte header (0 when nothing is)
    std::array<uint8_t, 64> blake2b512{};
    std::array<uint8_t, 32> sha256{};  // only when the reading was asked for it
};

class DigestedPackage : public PackageSource {
  public:
    // The path it was read from (where its signature file lies beside it).
    const std::string& Path() const { return path_; }
    uint64_t Size() const override { return size_; }
    uint32_t BodyCrc() const { return digests_.bodyCrc; }
    const std::array<uint8_t, 64>& Blake2b512() const { return digests_.blake2b512; }
    // The package's first bytes as they were read, in memory: all of them in an image,
    // and in a streamed package all of them when it is no longer than
    // kEd25519MaxMessageBytes (what a legacy signature can cover), else its header.
    virtual std::span<const uint8_t> HeldBytes() const = 0;

  protected:
    DigestedPackage() = default;
    // How many of length bytes at offset the package holds.
    size_t LengthAt(uint64_t offset, size_t length) const {
        return offset >= size_ ? 0
                               : static_cast<size_t>(std::min<uint64_t>(length, size_ - offset));
    }

    std::string path_;
    uint64_t size_ = 0;
    PackageDigests digests_;
};

// Opens path as a package is read: false with *error when it cannot be opened or is not
// a regular file.
bool OpenPackageFile(const std::string& path, PackageFile& file, PackageReadError* error);

// Which digests a reading computes: the CRC-32 and the BLAKE2b-512 always, the SHA-256
// only for a package whose record names it.
enum class WithSha256 : bool { kNo, kYes };

// The buffer ReadWithDigests needs to read a package of size bytes without keeping it
// (and without its SHA-256): a few blocks for a large package, one small piece for a
// small one; at most size.
size_t DigestRingBytes(uint64_t size);

// Reads file from its start to file.Size(), one pass, into buffer, and computes the
// digests on the way. A buffer of at least file.Size() bytes receives the whole file; a
// smaller one (at least DigestRingBytes) is used as a ring, each part reused once the
// digests are past it. The first head.size() bytes are copied to head. False with *error
// when the file does not give its bytes whole or the digests' library cannot be used.
bool ReadWithDigests(const PackageFile& file, uint8_t* buffer, size_t bufferSize,
                     std::span<uint8_t> head, WithSha256 sha256, PackageDigests* digests,
                     PackageReadError* error);

// bytes in lowercase hex digits, two per byte.
std::string LowerHex(std::span<const uint8_t> bytes);

}  // namespace qxv
