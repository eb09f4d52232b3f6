#include "engines/upgrade_worker.h"

#include "package/product.h"

namespace qxv {

std::unique_ptr<UpgradeWorker> MakeWorkerFor(const UpgradeSettings& settings,
                                             CSocketManager* tcpLink) {
    if (settings.product == nullptr) {
        return nullptr;  // nothing to upgrade: Start stops as if creation had failed
    }
    std::unique_ptr<UpgradeWorker> worker;
    if (settings.product->family == kFamilyMaster) {
        worker = std::make_unique<CQX_Config_Thread_Zephra_As_Master>();
    } else {
        auto slave = std::make_unique<CQX_Config_Thread_Zephra_As_Slave>();
        slave->SetTcpLink(tcpLink);
        worker = std::move(slave);
    }
    worker->CopySettings(settings);
    return worker;
}

}  // namespace qxv
