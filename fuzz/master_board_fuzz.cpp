// The master engine reading what a board says: the boot prompt, the daemon program's and
// the modules' XMODEM answers, the status words and the product name in a version reply.
//
// Input: one byte of switches, then the board's script (see board_script.h).
//   bit 0: when the script ends, 0 = the device disappears, 1 = the operator stops
//   bit 1: the package's model: 0 = "KA842" (asked for its product name), 1 = "KA731"

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine_run.h"
#include "package/package_builder.h"
#include "package/product.h"

namespace {

// A daemon program of one XMODEM block and modules of one and two blocks.
std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<uint8_t>(i * 13 + seed);
    }
    return out;
}

struct Fixture {
    std::string packagePath = qxv::fuzz::ScratchPackage(qxv::BuildMasterPackage(
        "KA842", 0, Bytes(900, 1), {{"boot", 0, Bytes(1500, 2)}, {"app", 0x20000, Bytes(64, 3)}}));
    qxv::ProductInfo checked = Product("KA842");
    qxv::ProductInfo unchecked = Product("KA731");

    static qxv::ProductInfo Product(const char* name) {
        qxv::ProductInfo p;
        p.productName = name;
        qxv::ClassifyProduct(p);
        p.commBaud = 38400;
        return p;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qxv::fuzz::PrepareProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (size == 0) {
        return 0;
    }
    const uint8_t switches = data[0];
    qxv::UpgradeSettings settings;
    settings.packagePath = fixture.packagePath;
    settings.linkType = qxv::Link::kCom;
    settings.comPort = "fuzz";
    settings.product = (switches & 2) != 0 ? &fixture.unchecked : &fixture.checked;
    qxv::fuzz::RunAgainstScript(
        settings, std::span(data + 1, size - 1),
        (switches & 1) != 0 ? qxv::fuzz::ScriptEnd::kStop : qxv::fuzz::ScriptEnd::kDeviceLost);
    return 0;
}
