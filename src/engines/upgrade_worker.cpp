#include "engines/upgrade_worker.h"

#include <optional>

#include "package/product.h"

namespace qxv {

namespace {

using MakeWorker = std::unique_ptr<UpgradeWorker> (*)(CSocketManager* tcpLink);

std::unique_ptr<UpgradeWorker> MakeMaster(CSocketManager*) {
    return std::make_unique<CQX_Config_Thread_Zephra_As_Master>();
}

std::unique_ptr<UpgradeWorker> MakeSlave(CSocketManager* tcpLink) {
    auto slave = std::make_unique<CQX_Config_Thread_Zephra_As_Slave>();
    slave->SetTcpLink(tcpLink);
    return slave;
}

// The worker of each (family, link) pair; the first row that matches counts, an empty
// field matches anything. Adding a link or a family is adding a row here.
struct WorkerRoute {
    std::optional<int32_t> family;
    std::optional<Link> link;
    MakeWorker make;
};

constexpr WorkerRoute kWorkerRoutes[] = {
    {kFamilyMaster, std::nullopt, &MakeMaster},
    {kFamilySlave, Link::kCom, &MakeSlave},
    {kFamilySlave, Link::kTcp, &MakeSlave},
    // Any other family, or a link no path serves: the slave worker, which refuses it.
    {std::nullopt, std::nullopt, &MakeSlave},
};

}  // namespace

std::unique_ptr<UpgradeWorker> MakeWorkerFor(const UpgradeSettings& settings,
                                             CSocketManager* tcpLink) {
    if (settings.product == nullptr) {
        return nullptr;  // nothing to upgrade: Start stops as if creation had failed
    }
    for (const WorkerRoute& route : kWorkerRoutes) {
        if ((route.family && *route.family != settings.product->family) ||
            (route.link && *route.link != settings.linkType)) {
            continue;
        }
        std::unique_ptr<UpgradeWorker> worker = route.make(tcpLink);
        worker->CopySettings(settings);
        return worker;
    }
    return nullptr;
}

}  // namespace qxv
