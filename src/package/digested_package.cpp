#include "package/digested_package.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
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

namespace {

// How a package is read. The reading thread computes the CRC-32 of each part right after
// reading it (while it is in that core's cache; it is many times faster than the other
// digests). A large package is read in blocks of kFollowedBlock, the BLAKE2b-512 (and
// the SHA-256) following on threads of their own over a ring of kFollowedRingBlocks
// blocks: the pass then takes about as long as its slowest digest. A small one (up to
// kOneThreadBytes) in pieces of kOwnPiece into the same few pages, the reading thread
// computing the BLAKE2b-512 as well; only a SHA-256 follows it. For a small package the
// threads cost more than they save: the ring's fresh pages and the hand-overs, even of
// the CRC alone, made the whole check of 16 MiB 1.3 to 1.6 times slower than on one
// thread. From 32 MiB on the followers are ahead (measured with bench_check_trust, see
// bench/README.md).
constexpr size_t kFollowedBlock = 1 << 20;
constexpr size_t kFollowedRingBlocks = 4;
constexpr size_t kOwnPiece = 64 << 10;
constexpr uint64_t kOneThreadBytes = uint64_t{24} << 20;

bool OneThread(uint64_t size) {
    return size <= kOneThreadBytes;
}

}  // namespace

size_t DigestRingBytes(uint64_t size) {
    // One piece does when nothing follows the reading: each is digested before the next.
    const size_t ring = OneThread(size) ? kOwnPiece : kFollowedRingBlocks * kFollowedBlock;
    return static_cast<size_t>(std::min<uint64_t>(ring, size));
}

bool ReadWithDigests(const PackageFile& file, uint8_t* buffer, size_t bufferSize,
                     std::span<uint8_t> head, WithSha256 sha256, PackageDigests* digests,
                     PackageReadError* error) {
    const uint64_t size = file.Size();
    // A buffer for the whole file is a ring that never comes round.
    const uint64_t ring = std::max<size_t>(bufferSize, 1);
    const bool withSha = sha256 == WithSha256::kYes;
    StreamDigest blake2b(StreamDigest::Algorithm::kBlake2b512);
    std::optional<StreamDigest> sha;
    if (withSha) {
        sha.emplace(StreamDigest::Algorithm::kSha256);
    }
    std::string why;
    if (!blake2b.Ready(&why) || (sha && !sha->Ready(&why))) {
        if (error != nullptr) {
            *error = {PackageReadError::Kind::kNoDigests, why};
        }
        return false;
    }
    uint32_t crc = 0;
    const uint64_t crcFrom = FW_PKG_HEAD::kSize;  // the body starts after the header
    const bool oneThread = OneThread(size);
    const size_t block = oneThread ? kOwnPiece : kFollowedBlock;
    // The followers, each waited for before its part of the ring is read again.
    std::optional<BlockFollower> blakeFollower;
    std::optional<BlockFollower> shaFollower;
    if (!oneThread) {
        blakeFollower.emplace(buffer, ring,
                              [&blake2b](uint64_t, const uint8_t* data, size_t length) {
                                  blake2b.Update(data, length);
                              });
    }
    if (withSha) {
        shaFollower.emplace(buffer, ring, [&](uint64_t, const uint8_t* data, size_t length) {
            sha->Update(data, length);
        });
    }
    bool whole = true;
    uint64_t offset = 0;
    while (offset < size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(block, size - offset));
        if (offset + want > ring) {
            // The part of the ring still holds bytes a digest has not taken.
            for (std::optional<BlockFollower>* follower : {&blakeFollower, &shaFollower}) {
                if (*follower) {
                    (*follower)->WaitPast(offset + want - ring);
                }
            }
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
        if (oneThread) {
            blake2b.Update(into, want);
        }
        if (offset + want > crcFrom) {
            const size_t skip = static_cast<size_t>(crcFrom > offset ? crcFrom - offset : 0);
            crc = Crc32Update(crc, into + skip, want - skip);
        }
        offset += want;
        for (std::optional<BlockFollower>* follower : {&blakeFollower, &shaFollower}) {
            if (*follower) {
                (*follower)->Ready(offset);
            }
        }
    }
    blakeFollower.reset();  // each finishes and joins
    shaFollower.reset();
    if (!whole) {
        if (error != nullptr) {
            *error = {PackageReadError::Kind::kReadError,
                      "the package cannot be read whole (at byte " + std::to_string(offset) + ")"};
        }
        return false;
    }
    blake2b.Finish(digests->blake2b512);
    if (sha) {
        sha->Finish(digests->sha256);
    }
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
