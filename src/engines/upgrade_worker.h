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

// Start's choice: the master worker for family 1, the slave worker for any other.
// Copies the settings in and lends the slave worker tcpLink; the thread is not started.
std::unique_ptr<UpgradeWorker> MakeWorkerFor(const UpgradeSettings& settings,
                                             CSocketManager* tcpLink);

}  // namespace qxv
