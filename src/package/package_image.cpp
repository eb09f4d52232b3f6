/*
 * Loads a package into one heap buffer and hands it out as a shared, constant image. The overload
 * taking a path opens the file and passes it to the other, which allocates the buffer and has
 * ReadWithDigests fill it and the digests together. A failure at any step gives null, so no partly
 * read image gets out. The process-wide byte counter also lives here, fed by PackageFile::ReadAt.
 */
#include "package/package_image.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace qxv {

namespace {

// Atomic, so that reads on several threads lose no counts.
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
    if (!OpenPackageFile(path, file, error)) {
        return nullptr;
    }
    return Read(file, path, error);
}

std::shared_ptr<const PackageImage> PackageImage::Read(const PackageFile& file,
                                                       const std::string& path,
                                                       PackageReadError* error) {
    const uint64_t size = file.Size();
    std::shared_ptr<PackageImage> image(new (std::nothrow) PackageImage());
    // Tested before the cast below: with a 32-bit size_t, a size of 2^32 + 10 would shrink to 10.
    if (image == nullptr || size > SIZE_MAX) {
        return Refuse(error, {PackageReadError::Kind::kNoMemory, "no memory for the package"});
    }
    // Not zeroed: every byte is read into it.
    const size_t length = static_cast<size_t>(std::max<uint64_t>(size, 1));
    // An empty file still gets a one-byte buffer, while size_ stays 0.
    image->bytes_.reset(new (std::nothrow) uint8_t[length]);
    if (image->bytes_ == nullptr) {
        return Refuse(error, {PackageReadError::Kind::kNoMemory,
                              "no memory for a package of " + std::to_string(size) + " bytes"});
    }
    if (!ReadWithDigests(file, image->bytes_.get(), length, {}, WithSha256::kYes, &image->digests_,
                         error)) {
        return nullptr;
    }
    image->path_ = path;
    image->size_ = size;
    return image;
}

int64_t PackageImage::ReadAt(uint64_t offset, void* out, size_t length) const {
    // When LengthAt gives 0, neither out nor the buffer is touched.
    const size_t n = LengthAt(offset, length);
    if (n > 0) {
        std::memcpy(out, bytes_.get() + offset, n);
    }
    return static_cast<int64_t>(n);
}

}  // namespace qxv
