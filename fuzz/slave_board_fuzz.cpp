// The slave engine reading what a board says over a serial port: the boot loader's and
// the updater's banners, the package's XMODEM-1K answers and the verdict, every piece of
// it decoded for the run log.
//
// Input: one byte of switches, then the board's script (see board_script.h).
//   bit 0: when the script ends, 0 = the device disappears, 1 = the operator stops
//   bit 1: 1 = the tool restarts the board itself (auto restart)

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine_run.h"
#include "package/package_builder.h"
#include "package/product.h"

namespace {

struct Fixture {
    // Header and body: two XMODEM-1K blocks.
    std::string packagePath = qxv::fuzz::ScratchPackage(
        qxv::BuildSlavePackage("KC6E9", 0, std::vector<uint8_t>(1200, 0x5A)));
    qxv::ProductInfo product = Product();

    static qxv::ProductInfo Product() {
        qxv::ProductInfo p;
        p.productName = "KC6E9";
        qxv::ClassifyProduct(p);
        p.commBaud = 115200;
        p.downloadBaud = 115200;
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
    settings.product = &fixture.product;
    settings.autoRestart = (switches & 2) != 0;
    qxv::fuzz::RunAgainstScript(
        settings, std::span(data + 1, size - 1),
        (switches & 1) != 0 ? qxv::fuzz::ScriptEnd::kStop : qxv::fuzz::ScriptEnd::kDeviceLost);
    return 0;
}
