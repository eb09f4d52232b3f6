// The module chain's bound on an entry's length, on packages far too large to hold:
// a source that answers with its records and zeros elsewhere.

#include "package/module_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>

#include "package/package_source.h"

namespace qxv {
namespace {

class SparsePackage final : public PackageSource {
  public:
    explicit SparsePackage(uint64_t size) : size_(size) {}
    void Put(uint64_t offset, const FW_MODULE_HEAD& head) { records_[offset] = head.Serialize(); }

    uint64_t Size() const override { return size_; }
    int64_t ReadAt(uint64_t offset, void* out, size_t length) const override {
        if (offset >= size_) {
            return 0;
        }
        length = static_cast<size_t>(std::min<uint64_t>(length, size_ - offset));
        auto* bytes = static_cast<uint8_t*>(out);
        std::memset(bytes, 0, length);
        for (const auto& [at, record] : records_) {
            for (size_t i = 0; i < record.size(); ++i) {
                if (at + i >= offset && at + i < offset + length) {
                    bytes[at + i - offset] = record[i];
                }
            }
        }
        return static_cast<int64_t>(length);
    }

  private:
    uint64_t size_;
    std::map<uint64_t, std::array<uint8_t, FW_MODULE_HEAD::kSize>> records_;
};

// XMODEM reports the acknowledged blocks of an entry, one more than the entry fills, as a
// signed 32-bit count: the longest entry is the one whose count still fits.
constexpr uint64_t kLongest = uint64_t{INT32_MAX} - 1024;
static_assert((kLongest / 1024 + 1) * 1024 <= INT32_MAX &&
              ((kLongest + 1) / 1024 + 1) * 1024 > INT32_MAX);

TEST(ModuleChain, AnEntryMustFitTheTransferCount) {
    struct Case {
        const char* name;
        bool daemon;  // the daemon program's length, else a module's
        uint64_t length;
        bool accepted;
    };
    const Case cases[] = {
        {"daemon program of the longest length", true, kLongest, true},
        {"daemon program one byte longer", true, kLongest + 1, false},
        {"module of the longest length", false, kLongest, true},
        {"module one byte longer", false, kLongest + 1, false},
        {"module of 2^31 - 1 bytes", false, uint64_t{INT32_MAX}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t daemonLength = c.daemon ? c.length : 1000;
        const uint64_t moduleAt = kDaemonDataOffset + daemonLength;
        SparsePackage package(moduleAt + FW_MODULE_HEAD::kSize + (c.daemon ? 0 : c.length));
        FW_MODULE_HEAD daemon;
        daemon.End_Offset = static_cast<uint32_t>(moduleAt);
        package.Put(FW_PKG_HEAD::kSize, daemon);
        FW_MODULE_HEAD module;
        module.Head_Size = FW_MODULE_HEAD::kHeadSize;
        module.Module_Size = static_cast<uint32_t>(c.daemon ? 0 : c.length);
        package.Put(moduleAt, module);

        ModuleChain chain(package);
        ChainEntry entry;
        const bool accepted = chain.Daemon(entry) && chain.Next(entry);
        EXPECT_EQ(accepted, c.accepted) << chain.Error();
        if (accepted) {
            EXPECT_EQ(entry.length, c.daemon ? 0 : c.length);
        }
    }
}

}  // namespace
}  // namespace qxv
