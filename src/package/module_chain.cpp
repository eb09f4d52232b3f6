#include "package/module_chain.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>

#include "core/text.h"
#include "package/package_source.h"

namespace qxv {

namespace {

// Each entry goes by XMODEM, whose result (the acknowledged blocks, one more than the
// entry fills) is a signed 32-bit count: no entry may be longer than fits it.
constexpr uint64_t kMaxLength = INT32_MAX - 1024;

}  // namespace

bool ModuleChain::ReadRecord(uint64_t offset, FW_MODULE_HEAD& head) {
    uint8_t raw[FW_MODULE_HEAD::kSize] = {};
    if (file_.ReadAt(offset, raw, sizeof raw) != static_cast<int64_t>(sizeof raw)) {
        return false;
    }
    head = FW_MODULE_HEAD::Parse(raw);
    return true;
}

bool ModuleChain::Refuse(std::string why) {
    error_ = std::move(why);
    return false;
}

bool ModuleChain::Daemon(ChainEntry& out) {
    if (!ReadRecord(FW_PKG_HEAD::kSize, out.head)) {
        return Refuse("the daemon program's record is missing");
    }
    const uint64_t end = out.head.End_Offset;
    if (end < kDaemonDataOffset || end > file_.Size() || end - kDaemonDataOffset > kMaxLength) {
        return Refuse(
            Format("the daemon program's End_Offset %" PRIu64 " lies outside the file", end));
    }
    out.dataOffset = kDaemonDataOffset;
    out.length = end - kDaemonDataOffset;
    out.last = false;
    position_ = end;
    return true;
}

bool ModuleChain::Next(ChainEntry& out) {
    if (!ReadRecord(position_, out.head)) {
        return Refuse(Format("no module record at offset %" PRIu64, position_));
    }
    if (out.head.Head_Size != FW_MODULE_HEAD::kHeadSize) {
        return Refuse(Format("the module record at offset %" PRIu64 " has Head_Size %u, not 80",
                             position_, out.head.Head_Size));
    }
    const uint64_t dataStart = position_ + FW_MODULE_HEAD::kSize;
    const int64_t length = out.head.End_Offset != 0 ? static_cast<int64_t>(out.head.End_Offset) -
                                                          static_cast<int64_t>(dataStart)
                                                    : static_cast<int64_t>(out.head.Module_Size);
    // Checked before anyone allocates for it: a broken record cannot ask for more
    // memory than the file could fill.
    if (length < 0 ||
        static_cast<uint64_t>(length) > file_.Size() - std::min(dataStart, file_.Size()) ||
        static_cast<uint64_t>(length) > kMaxLength) {
        return Refuse(Format("module '%s' at offset %" PRIu64 " runs outside the file",
                             DisplayLocaleText(out.head.ModuleNameBytes()).c_str(), position_));
    }
    out.dataOffset = dataStart;
    out.length = static_cast<uint64_t>(length);
    out.last = out.head.End_Offset == 0;
    position_ = dataStart + out.length;
    return true;
}

}  // namespace qxv
