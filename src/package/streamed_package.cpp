/*
 * Digests an open package in a single pass and then answers reads at any offset. Read sizes the
 * held prefix first, since the pass fills it along with the digests, and hands out the object only
 * once the pass has succeeded. ReadAt then chooses between that prefix and the file, which the
 * object shares ownership of.
 */
#include "package/streamed_package.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "package/package_format.h"
#include "package/signature_crypto.h"

namespace qxv {

std::shared_ptr<const StreamedPackage> StreamedPackage::Read(
    std::shared_ptr<const PackageFile> file, const std::string& path, bool holdWhole,
    PackageReadError* error) {
    std::shared_ptr<StreamedPackage> package(new StreamedPackage());
    const uint64_t size = file->Size();
    // A small file is held whole even when holdWhole is false.
    const bool whole = holdWhole || size <= kEd25519MaxMessageBytes;
    try {
        package->held_.resize(
            static_cast<size_t>(std::min<uint64_t>(size, whole ? size : FW_PKG_HEAD::kSize)));
    } catch (const std::bad_alloc&) {
        if (error != nullptr) {
            error->kind = PackageReadError::Kind::kNoMemory;
        }
        return nullptr;
    }
    // The pass touches the same few pages throughout, however large the package; nothing
    // here is sent, so no SHA-256. Not zeroed: every byte is read into it before use.
    const size_t ringBytes = DigestRingBytes(size);
    const std::unique_ptr<uint8_t[]> ring(new (std::nothrow)
                                              uint8_t[std::max<size_t>(ringBytes, 1)]);
    if (ring == nullptr) {
        if (error != nullptr) {
            error->kind = PackageReadError::Kind::kNoMemory;
        }
        return nullptr;
    }
    if (!ReadWithDigests(*file, ring.get(), ringBytes, package->held_, WithSha256::kNo,
                         &package->digests_, error)) {
        return nullptr;
    }
    package->file_ = std::move(file);
    package->path_ = path;
    package->size_ = size;
    return package;
}

int64_t StreamedPackage::ReadAt(uint64_t offset, void* out, size_t length) const {
    const size_t n = LengthAt(offset, length);
    if (n == 0) {
        return 0;
    }
    // A range is never split between the two sources: with 48 bytes held, 16 bytes at offset 40
    // end at 56, so all 16 come from the file.
    if (offset + n <= held_.size()) {
        std::memcpy(out, held_.data() + offset, n);
        return static_cast<int64_t>(n);
    }
    return file_->ReadAt(offset, out, n);
}

}  // namespace qxv
