#include "package/package_image.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "package/crc32.h"
#include "package/package_format.h"
#include "package/signature_crypto.h"

namespace qxv {

namespace {

// Each block is hashed right after it is read, while it is still in the cache.
constexpr size_t kReadBlock = 1 << 20;

std::atomic<uint64_t> gPackageBytesRead{0};

// Runs digest over the bytes at base, in order, as far as Ready says they are, on a
// thread of its own; Finish waits for it to catch up.
class BlockFollower {
  public:
    BlockFollower(const uint8_t* base, std::function<void(const uint8_t*, size_t)> digest)
        : base_(base), digest_(std::move(digest)) {
        try {
            thread_ = std::thread([this] { Follow(); });
        } catch (const std::system_error&) {
            // No thread to spare: the reading thread digests in Finish.
        }
    }
    ~BlockFollower() { Finish(); }

    void Ready(uint64_t end) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_ = end;
        }
        changed_.notify_one();
    }
    void Finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        changed_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        } else if (done_ < ready_) {
            digest_(base_ + done_, static_cast<size_t>(ready_ - done_));
            done_ = ready_;
        }
    }

  private:
    void Follow() {
        for (;;) {
            uint64_t end = 0;
            bool finished = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return ready_ > done_ || finished_; });
                end = ready_;
                finished = finished_;
            }
            if (end > done_) {
                digest_(base_ + done_, static_cast<size_t>(end - done_));
                done_ = end;
            } else if (finished) {
                return;
            }
        }
    }

    const uint8_t* base_;
    std::function<void(const uint8_t*, size_t)> digest_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t ready_ = 0;  // guarded by mutex_
    bool finished_ = false;
    uint64_t done_ = 0;  // the follower's own
    std::thread thread_;
};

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
    StreamDigest blake2b(StreamDigest::Algorithm::kBlake2b512);
    StreamDigest sha256(StreamDigest::Algorithm::kSha256);
    std::string why;
    if (!blake2b.Ready(&why) || !sha256.Ready(&why)) {
        return Refuse(error, {PackageReadError::Kind::kNoDigests, why});
    }
    // The digests follow the reading on threads of their own, over the blocks already in
    // the image: the pass takes about as long as its slowest part, not as long as all.
    uint32_t crc = 0;
    BlockFollower blakeFollower(
        image->bytes_.get(),
        [&blake2b](const uint8_t* data, size_t length) { blake2b.Update(data, length); });
    const uint64_t crcFrom = FW_PKG_HEAD::kSize;  // the body starts after the header
    BlockFollower shaFollower(image->bytes_.get(), [&](const uint8_t* data, size_t length) {
        sha256.Update(data, length);
        const uint64_t at = static_cast<uint64_t>(data - image->bytes_.get());
        if (at + length > crcFrom) {
            const uint64_t skip = crcFrom > at ? crcFrom - at : 0;
            crc = Crc32Update(crc, data + skip, length - static_cast<size_t>(skip));
        }
    });
    bool whole = true;
    uint64_t offset = 0;
    while (offset < size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadBlock, size - offset));
        if (file.ReadAt(offset, image->bytes_.get() + offset, want) != static_cast<int64_t>(want)) {
            whole = false;
            break;
        }
        offset += want;
        blakeFollower.Ready(offset);
        shaFollower.Ready(offset);
    }
    blakeFollower.Finish();
    shaFollower.Finish();
    if (!whole) {
        return Refuse(
            error, {PackageReadError::Kind::kReadError,
                    "the package cannot be read whole (at byte " + std::to_string(offset) + ")"});
    }
    blake2b.Finish(image->blake2b512_);
    sha256.Finish(image->sha256_);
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
