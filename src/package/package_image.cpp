#include "package/package_image.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "package/crc32.h"
#include "package/package_format.h"
#include "package/signature_crypto.h"

namespace qxv {

namespace {

// Each block is hashed right after it is read, while it is still in the cache.
constexpr size_t kReadBlock = 1 << 20;

std::atomic<uint64_t> gPackageBytesRead{0};

std::shared_ptr<const PackageImage> Refuse(PackageReadError* error, PackageReadError why) {
    if (error != nullptr) {
        *error = std::move(why);
    }
    return nullptr;
}

}  // namespace

uint64_t PackageBytesRead() {
    return gPackageBytesRead.load();
}

void CountPackageBytesRead(uint64_t bytes) {
    gPackageBytesRead += bytes;
}

std::shared_ptr<const PackageImage> PackageImage::Read(const std::string& path,
                                                       PackageReadError* error) {
    PackageFile file;
    if (!file.Open(path)) {
        PackageReadError why;
        why.fileKind = file.Kind();
        why.kind = why.fileKind != nullptr ? PackageReadError::Kind::kNotRegularFile
                                           : PackageReadError::Kind::kCannotOpen;
        why.text = why.fileKind != nullptr ? why.fileKind->english : file.Error();
        why.outOfFiles = file.OutOfFiles();
        return Refuse(error, std::move(why));
    }
    return Read(file, path, error);
}

std::shared_ptr<const PackageImage> PackageImage::Read(const PackageFile& file,
                                                       const std::string& path,
                                                       PackageReadError* error) {
    const uint64_t size = file.Size();
    std::shared_ptr<PackageImage> image(new (std::nothrow) PackageImage());
    if (image == nullptr || size > SIZE_MAX) {
        return Refuse(error, {PackageReadError::Kind::kNoMemory, "no memory for the package"});
    }
    // Not zeroed: every byte is read into it.
    image->bytes_.reset(new (std::nothrow) uint8_t[std::max<uint64_t>(size, 1)]);
    if (image->bytes_ == nullptr) {
        return Refuse(error, {PackageReadError::Kind::kNoMemory,
                              "no memory for a package of " + std::to_string(size) + " bytes"});
    }
    StreamDigests digests;
    std::string why;
    if (!digests.Ready(&why)) {
        return Refuse(error, {PackageReadError::Kind::kNoDigests, why});
    }
    uint32_t crc = 0;
    for (uint64_t offset = 0; offset < size;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadBlock, size - offset));
        uint8_t* block = image->bytes_.get() + offset;
        if (file.ReadAt(offset, block, want) != static_cast<int64_t>(want)) {
            return Refuse(error, {PackageReadError::Kind::kReadError,
                                  "the package cannot be read whole (at byte " +
                                      std::to_string(offset) + ")"});
        }
        digests.Update(block, want);
        if (offset + want > FW_PKG_HEAD::kSize) {
            const uint64_t skip = offset < FW_PKG_HEAD::kSize ? FW_PKG_HEAD::kSize - offset : 0;
            crc = Crc32Update(crc, block + skip, want - static_cast<size_t>(skip));
        }
        offset += want;
    }
    digests.Finish(&image->blake2b512_, &image->sha256_);
    image->path_ = path;
    image->size_ = size;
    image->bodyCrc_ = crc;
    return image;
}

int64_t PackageImage::ReadAt(uint64_t offset, void* out, size_t length) const {
    if (offset >= size_) {
        return 0;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, size_ - offset));
    if (n > 0) {
        std::memcpy(out, bytes_.get() + offset, n);
    }
    return static_cast<int64_t>(n);
}

std::string PackageImage::Sha256Hex() const {
    return LowerHex(sha256_);
}

std::string LowerHex(std::span<const uint8_t> bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}

}  // namespace qxv
