#include "cli/package_listing.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <memory>

#include "core/text.h"
#include "package/package_format.h"
#include "package/validate.h"

namespace qxv::cli {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool ReadRecord(std::FILE* f, int64_t offset, FW_MODULE_HEAD& head) {
    uint8_t raw[FW_MODULE_HEAD::kSize];
    if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(raw, 1, sizeof raw, f) != sizeof raw) {
        return false;
    }
    head = FW_MODULE_HEAD::Parse(raw);
    return true;
}

// The module chain as the master engine walks it.
bool PrintModules(std::FILE* f, int64_t fileLength, std::FILE* out, std::string* error) {
    FW_MODULE_HEAD head;
    if (!ReadRecord(f, FW_PKG_HEAD::kSize, head)) {
        *error = "the daemon program's record is missing";
        return false;
    }
    const int64_t daemonEnd = head.End_Offset;
    if (daemonEnd < kDaemonDataOffset || daemonEnd > fileLength) {
        *error =
            Format("the daemon program's End_Offset %" PRId64 " lies outside the file", daemonEnd);
        return false;
    }
    std::fprintf(out, "modules:\n");
    std::fprintf(out, "  %-24s data at %u, %" PRId64 " bytes\n", "守护程序 (daemon)",
                 static_cast<unsigned>(kDaemonDataOffset), daemonEnd - kDaemonDataOffset);
    int64_t position = daemonEnd;
    for (;;) {
        if (!ReadRecord(f, position, head)) {
            *error = Format("no module record at offset %" PRId64, position);
            return false;
        }
        if (head.Head_Size != FW_MODULE_HEAD::kHeadSize) {
            *error = Format("the module record at offset %" PRId64 " has Head_Size %u, not 80",
                            position, head.Head_Size);
            return false;
        }
        const int64_t dataStart = position + static_cast<int64_t>(FW_MODULE_HEAD::kSize);
        const int64_t length = head.End_Offset != 0
                                   ? static_cast<int64_t>(head.End_Offset) - dataStart
                                   : static_cast<int64_t>(head.Module_Size);
        if (length < 0 || dataStart + length > fileLength) {
            *error = Format("module '%s' at offset %" PRId64 " runs outside the file",
                            DecodeLocaleText(head.ModuleNameBytes()).c_str(), position);
            return false;
        }
        std::fprintf(
            out, "  %-24s Load_Param %u, Module_Size %u, data at %" PRId64 ", %" PRId64 " bytes\n",
            DecodeLocaleText(head.ModuleNameBytes()).c_str(), head.Load_Param, head.Module_Size,
            dataStart, length);
        if (head.End_Offset == 0) {
            return true;
        }
        position = dataStart + length;
    }
}

}  // namespace

bool PrintPackageListing(const std::string& path, const ProductInfo& product, std::FILE* out,
                         std::string* error) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        *error = std::strerror(errno);
        return false;
    }
    uint8_t raw[FW_PKG_HEAD::kSize] = {};
    if (std::fread(raw, 1, sizeof raw, f.get()) != sizeof raw) {
        *error = "the header is incomplete";
        return false;
    }
    const FW_PKG_HEAD head = FW_PKG_HEAD::Parse(raw);
    const int64_t length = FileLength(f.get());

    std::fprintf(out, "package:        %s\n", path.c_str());
    std::fprintf(out, "product:        %s\n", product.productName.c_str());
    std::fprintf(out, "family:         %d (%s engine)\n", product.family,
                 product.family == kFamilyMaster ? "master" : "slave");
    std::fprintf(out, "product line:   %s\n", product.productLine.c_str());
    std::fprintf(out, "model:          %s\n", product.model.c_str());
    std::fprintf(out, "comm baud:      %d%s\n", product.commBaud,
                 head.Comm_Baud != 0 ? " (from the package)" : " (family default)");
    std::fprintf(out, "download baud:  %d\n", product.downloadBaud);
    std::fprintf(out, "body size:      %u bytes\n", head.FW_Size);
    std::fprintf(out, "body CRC-32:    0x%08x\n", head.FW_CRC);
    if (product.family == kFamilyMaster) {
        return PrintModules(f.get(), length, out, error);
    }
    return true;
}

}  // namespace qxv::cli
