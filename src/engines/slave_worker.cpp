// The slave worker's frame: its commands, its stop request and the progress follower.
// The engine itself lives in slave_engine_serial.cpp and slave_engine_tcp.cpp.

#include "core/report_target.h"
#include "engines/periodic_timer.h"
#include "engines/slave_engine.h"
#include "net/socket_comm.h"
#include "serial/serial_driver.h"

namespace qxv {

CQX_Config_Thread_Zephra_As_Slave::CQX_Config_Thread_Zephra_As_Slave() = default;

CQX_Config_Thread_Zephra_As_Slave::~CQX_Config_Thread_Zephra_As_Slave() {
    // The thread may still be in a run; it uses the members below, so it has to end
    // before they go.
    PostQuit();
    Join();
    delete progressTimer;
    progressTimer = nullptr;
}

void CQX_Config_Thread_Zephra_As_Slave::ReleaseRunResources() {
    link.Release();
    // Deleting the timer waits for a callback that is still running.
    delete progressTimer;
    progressTimer = nullptr;
}

void CQX_Config_Thread_Zephra_As_Slave::RequestStop() {
    UpgradeWorker::RequestStop();
    // A TCP run may be blocked in Connect, Send or Receive: closing the socket under it
    // is what makes those calls return.
    if (tcpLink != nullptr && settings.linkType == Link::kTcp) {
        tcpLink->Disconnect();
    }
}

void CQX_Config_Thread_Zephra_As_Slave::FollowXmodemProgress() {
    std::lock_guard<std::mutex> lock(followMutex_);
    SerialDriver* driver = link.Driver();
    if (followXmodem.load() != 1 || driver == nullptr) {
        return;
    }
    const int32_t block = driver->blockCount.load();
    if (block + 1 < progressMax.load()) {
        SetProgressPos(block);
    }
}

void CQX_Config_Thread_Zephra_As_Slave::StopFollowing() {
    std::lock_guard<std::mutex> lock(followMutex_);
    followXmodem = 0;
}

}  // namespace qxv
