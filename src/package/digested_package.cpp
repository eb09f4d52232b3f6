#include "package/digested_package.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "package/crc32.h"
#include "package/package_format.h"
#include "package/signature_crypto.h"

namespace qxv {

namespace {

// Runs digest over the file's bytes as they land in the buffer (a ring of ring bytes),
// in order, as far as Ready says they are, on a thread of its own. WaitPast lets the
// reading thread wait until a block of the ring may be read into again; Finish waits for
// the follower to catch up.
class BlockFollower {
  public:
    using Digest = std::function<void(uint64_t at, const uint8_t* data, size_t length)>;

    BlockFollower(const uint8_t* base, uint64_t ring, Digest digest)
        : base_(base), ring_(ring), digest_(std::move(digest)) {
        try {
            thread_ = std::thread([this] { Follow(); });
        } catch (const std::system_error&) {
            // No thread to spare: the reading thread digests in WaitPast and Finish.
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
    // Returns once the digest has taken every byte before end.
    void WaitPast(uint64_t end) {
        if (!thread_.joinable()) {
            CatchUp(ready_);
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        progressed_.wait(lock, [&] { return done_ >= end; });
    }
    void Finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        changed_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        } else {
            CatchUp(ready_);
        }
    }

  private:
    // Digests from done_ to end, in pieces that do not cross the ring's end.
    void CatchUp(uint64_t end) {
        uint64_t at = followed_;
        while (at < end) {
            const uint64_t slot = at % ring_;
            const size_t length = static_cast<size_t>(std::min(end - at, ring_ - slot));
            digest_(at, base_ + slot, length);
            at += length;
        }
        followed_ = end;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = end;
        }
        progressed_.notify_one();
    }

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
            if (end > followed_) {
                CatchUp(end);
            } else if (finished) {
                return;
            }
        }
    }

    const uint8_t* base_;
    const uint64_t ring_;
    Digest digest_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable progressed_;
    uint64_t ready_ = 0;  // guarded by mutex_
    bool finished_ = false;
    uint64_t done_ = 0;      // guarded by mutex_
    uint64_t followed_ = 0;  // the follower's own
    std::thread thread_;
};

}  // namespace

std::string DigestedPackage::Sha256Hex() const {
    return LowerHex(digests_.sha256);
}

bool OpenPackageFile(const std::string& path, PackageFile& file, PackageReadError* error) {
    if (file.Open(path)) {
        return true;
    }
    PackageReadError why;
    why.fileKind = file.Kind();
    why.kind = why.fileKind != nullptr ? PackageReadError::Kind::kNotRegularFile
                                       : PackageReadError::Kind::kCannotOpen;
    why.text = why.fileKind != nullptr ? why.fileKind->english : file.Error();
    why.outOfFiles = file.OutOfFiles();
    if (error != nullptr) {
        *error = std::move(why);
    }
    return false;
}

bool ReadWithDigests(const PackageFile& file, uint8_t* buffer, size_t bufferSize, size_t block,
                     std::span<uint8_t> head, PackageDigests* digests, PackageReadError* error) {
    const uint64_t size = file.Size();
    // A buffer for the whole file is a ring that never comes round.
    const uint64_t ring = std::max<size_t>(bufferSize, 1);
    StreamDigest blake2b(StreamDigest::Algorithm::kBlake2b512);
    StreamDigest sha256(StreamDigest::Algorithm::kSha256);
    std::string why;
    if (!blake2b.Ready(&why) || !sha256.Ready(&why)) {
        if (error != nullptr) {
            *error = {PackageReadError::Kind::kNoDigests, why};
        }
        return false;
    }
    // The digests follow the reading on threads of their own, over the blocks already
    // read: the pass takes about as long as its slowest part, not as long as all.
    uint32_t crc = 0;
    BlockFollower blakeFollower(
        buffer, ring,
        [&blake2b](uint64_t, const uint8_t* data, size_t length) { blake2b.Update(data, length); });
    const uint64_t crcFrom = FW_PKG_HEAD::kSize;  // the body starts after the header
    BlockFollower shaFollower(buffer, ring, [&](uint64_t at, const uint8_t* data, size_t length) {
        sha256.Update(data, length);
        if (at + length > crcFrom) {
            const uint64_t skip = crcFrom > at ? crcFrom - at : 0;
            crc = Crc32Update(crc, data + skip, length - static_cast<size_t>(skip));
        }
    });
    bool whole = true;
    uint64_t offset = 0;
    while (offset < size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(block, size - offset));
        if (offset + want > ring) {
            // The block's place in the ring still holds bytes a digest has not taken.
            blakeFollower.WaitPast(offset + want - ring);
            shaFollower.WaitPast(offset + want - ring);
        }
        uint8_t* into = buffer + offset % ring;
        if (file.ReadAt(offset, into, want) != static_cast<int64_t>(want)) {
            whole = false;
            break;
        }
        if (offset < head.size()) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(want, head.size() - offset));
            std::memcpy(head.data() + offset, into, n);
        }
        offset += want;
        blakeFollower.Ready(offset);
        shaFollower.Ready(offset);
    }
    blakeFollower.Finish();
    shaFollower.Finish();
    if (!whole) {
        if (error != nullptr) {
            *error = {PackageReadError::Kind::kReadError,
                      "the package cannot be read whole (at byte " + std::to_string(offset) + ")"};
        }
        return false;
    }
    blake2b.Finish(digests->blake2b512);
    sha256.Finish(digests->sha256);
    digests->bodyCrc = crc;
    return true;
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
