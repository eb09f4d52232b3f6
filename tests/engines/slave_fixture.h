#pragma once
// Helpers shared by the slave worker's tests: a slave-family product, package files
// and a worker run from start command to its end.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engines/recording_target.h"
#include "engines/upgrade_worker.h"
#include "package/package_builder.h"
#include "package/product.h"
#include "support/temp_dir.h"

namespace qxv::test {

inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline ProductInfo SlaveProduct(int32_t downloadBaud = 115200, const std::string& model = "N20") {
    ProductInfo p;
    p.productName = "TERNA:" + model;
    p.family = kFamilySlave;
    p.productLine = "TERNA";
    p.model = model;
    p.commBaud = 115200;
    p.downloadBaud = downloadBaud;
    return p;
}

// A package file whose body is size - 48 bytes of a counting pattern.
inline std::vector<uint8_t> SlavePackageBytes(size_t size) {
    std::vector<uint8_t> image(size > 48 ? size - 48 : 0);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + (i >> 10));
    }
    std::vector<uint8_t> package = BuildSlavePackage("TERNA:N20", 0, image);
    package.resize(size);  // sizes below a header's 48 bytes are cut
    return package;
}

// Settings of a serial-link run of package to the device at port.
inline UpgradeSettings SerialSettings(const std::string& package, ProductInfo& product,
                                      const std::string& port, bool autoRestart) {
    UpgradeSettings settings;
    settings.packagePath = package;
    settings.product = &product;
    settings.linkType = Link::kCom;
    settings.autoRestart = autoRestart;
    settings.comPort = port;
    return settings;
}

// A slave worker with the target in its settings, started on its own thread.
struct SlaveRun {
    RecordingTarget target;
    std::unique_ptr<CQX_Config_Thread_Zephra_As_Slave> worker;

    void Start(UpgradeSettings settings, CSocketManager* link = nullptr, RunLog* log = nullptr) {
        settings.window = &target;
        worker = std::make_unique<CQX_Config_Thread_Zephra_As_Slave>();
        worker->CopySettings(settings);
        worker->SetTcpLink(link);
        worker->SetRunLog(log);
        worker->CreateThread();
        worker->PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStart);
    }
    // The serial path ends its thread through the stop command.
    bool WaitThreadEnd() {
        return WaitUntil([this] { return worker->IsFinished(); });
    }
    // The TCP path leaves its thread idle after the end line.
    bool WaitEndLine() {
        return WaitUntil([this] {
            return target.HasText("\r\nUpdating done successfully!!!\r\n") ||
                   target.HasText("\r\nUpdating done Failed!!!\r\n");
        });
    }
    // Positions set after the last range message.
    std::vector<int32_t> PositionsAfterLastRange() const {
        std::vector<int32_t> out;
        for (const BarReport& r : target.BarReports()) {
            if (r.kind == BarReport::Kind::kRange) {
                out.clear();
            } else if (r.kind == BarReport::Kind::kPos) {
                out.push_back(static_cast<int32_t>(r.value));
            }
        }
        return out;
    }
};

}  // namespace qxv::test
