#pragma once
// Upgrade workers: the frame, the master worker and the slave worker, and Start's
// choice between them.

#include <memory>

#include "core/upgrade_settings.h"
#include "engines/master_engine.h"
#include "engines/slave_engine.h"
#include "engines/worker_frame.h"

namespace qxv {

class CSocketManager;

// Start's choice, from one table of (family, link) pairs: the master worker for
// family 1 on any link, the slave worker for any other family (it refuses a link it
// has no path for). Copies the settings in and lends tcpLink to a worker that takes
// it; the thread is not started. Null without a product.
std::unique_ptr<UpgradeWorker> MakeWorkerFor(const UpgradeSettings& settings,
                                             CSocketManager* tcpLink);

}  // namespace qxv
