#include "cli/package_listing.h"

#include <cinttypes>

#include "cli/baud_rates.h"
#include "core/text.h"
#include "package/package_file.h"
#include "package/package_format.h"
#include "package/validate.h"

namespace qxv::cli {

namespace {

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
                            DisplayLocaleText(head.ModuleNameBytes()).c_str(), position);
            return false;
        }
        std::fprintf(
            out, "  %-24s Load_Param %u, Module_Size %u, data at %" PRId64 ", %" PRId64 " bytes\n",
            DisplayLocaleText(head.ModuleNameBytes()).c_str(), head.Load_Param, head.Module_Size,
            dataStart, length);
        if (head.End_Offset == 0) {
            return true;
        }
        position = dataStart + length;
    }
}

}  // namespace

bool PrintPackageListing(const std::string& path, const ProductInfo& product, std::FILE* out,
                         std::string* error, std::vector<std::string>* warnings) {
    PackageFile opened = OpenPackageFile(path);
    if (opened.kind != nullptr) {
        *error = std::string("it is ") + opened.kind->english + ", not a regular file";
        return false;
    }
    if (!opened.file) {
        *error = opened.error;
        return false;
    }
    std::FILE* f = opened.file.get();
    uint8_t raw[FW_PKG_HEAD::kSize] = {};
    if (std::fread(raw, 1, sizeof raw, f) != sizeof raw) {
        *error = "the header is incomplete";
        return false;
    }
    const FW_PKG_HEAD head = FW_PKG_HEAD::Parse(raw);
    const int64_t length = FileLength(f);

    // The name and the model are outside text, shown from the header's own bytes; the
    // model is the name itself or what follows "LINE:".
    const std::string name = head.ProductNameBytes();
    const std::string model =
        product.model == product.productName || name.size() < 6 ? name : name.substr(6);
    std::fprintf(out, "package:        %s\n", path.c_str());
    std::fprintf(out, "product:        %s\n", DisplayLocaleText(name).c_str());
    std::fprintf(out, "family:         %d (%s engine)\n", product.family,
                 product.family == kFamilyMaster ? "master" : "slave");
    std::fprintf(out, "product line:   %s\n", product.productLine.c_str());
    std::fprintf(out, "model:          %s\n", DisplayLocaleText(model).c_str());
    if (head.Comm_Baud != 0) {
        std::fprintf(out, "comm baud:      %u (from the package)\n", head.Comm_Baud);
        if (!IsOfferedCommRate(head.Comm_Baud) && warnings != nullptr) {
            std::string offered;
            for (const std::string& rate : kCommRates) {
                offered += (offered.empty() ? "" : ", ") + rate;
            }
            warnings->push_back(Format(
                "Comm_Baud %u is neither 0 (the family's default) nor a rate this tool offers "
                "(%s); the upgrade uses it as it stands",
                head.Comm_Baud, offered.c_str()));
        }
    } else {
        std::fprintf(out, "comm baud:      %d (family default)\n", product.commBaud);
    }
    std::fprintf(out, "download baud:  %d\n", product.downloadBaud);
    std::fprintf(out, "body size:      %u bytes\n", head.FW_Size);
    std::fprintf(out, "body CRC-32:    0x%08x\n", head.FW_CRC);
    if (product.family == kFamilyMaster) {
        return PrintModules(f, length, out, error);
    }
    return true;
}

}  // namespace qxv::cli
