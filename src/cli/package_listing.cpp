#include "cli/package_listing.h"

#include <cinttypes>

#include "cli/baud_rates.h"
#include "core/text.h"
#include "package/module_chain.h"
#include "package/package_file.h"
#include "package/package_format.h"
#include "package/validate.h"

namespace qxv::cli {

namespace {

// The module chain as the master engine walks it.
bool PrintModules(const PackageFile& file, std::FILE* out, std::string* error) {
    ModuleChain chain(file);
    ChainEntry entry;
    if (!chain.Daemon(entry)) {
        *error = chain.Error();
        return false;
    }
    std::fprintf(out, "modules:\n");
    std::fprintf(out, "  %-24s data at %" PRIu64 ", %" PRIu64 " bytes\n", "守护程序 (daemon)",
                 entry.dataOffset, entry.length);
    do {
        if (!chain.Next(entry)) {
            *error = chain.Error();
            return false;
        }
        std::fprintf(
            out, "  %-24s Load_Param %u, Module_Size %u, data at %" PRIu64 ", %" PRIu64 " bytes\n",
            DisplayLocaleText(entry.head.ModuleNameBytes()).c_str(), entry.head.Load_Param,
            entry.head.Module_Size, entry.dataOffset, entry.length);
    } while (!entry.last);
    return true;
}

}  // namespace

bool PrintPackageListing(const std::string& path, const ProductInfo& product, std::FILE* out,
                         std::string* error, std::vector<std::string>* warnings) {
    PackageFile file;
    if (!file.Open(path)) {
        *error = file.Kind() != nullptr
                     ? std::string("it is ") + file.Kind()->english + ", not a regular file"
                     : file.Error();
        return false;
    }
    uint8_t raw[FW_PKG_HEAD::kSize] = {};
    if (file.ReadAt(0, raw, sizeof raw) != static_cast<int64_t>(sizeof raw)) {
        *error = "the header is incomplete";
        return false;
    }
    const FW_PKG_HEAD head = FW_PKG_HEAD::Parse(raw);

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
        return PrintModules(file, out, error);
    }
    return true;
}

}  // namespace qxv::cli
