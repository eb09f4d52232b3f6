#pragma once
// The upgrade window's runs without widgets: Start creates the worker of the package's
// family and starts it, Exit does what the link needs, and closing the window stops a
// run through its failure ending and waits for every worker. The window owns one of
// these (it lends its socket client to each slave worker) and keeps its controls.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/upgrade_settings.h"
#include "net/socket_comm.h"

namespace qxv {

class UpgradeWorker;
class CQX_Config_Thread_Zephra_As_Master;
class CQX_Config_Thread_Zephra_As_Slave;

class WindowRun {
  public:
    WindowRun();
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;
    ~WindowRun();  // ends every worker (blocks; close through BeginClose/CloseStep first)

    // Start: the family's worker for settings (settings.window is where it reports),
    // its thread created and the start command posted; an earlier run's worker is told
    // to quit. false when no worker could be made or started (nothing changed then). The
    // caller disables its Start button after a true.
    bool Start(const UpgradeSettings& settings);

    // Exit: a TCP run's connection is closed, a master worker told to quit.
    void Exit(int32_t linkType);

    // Closing: a run still in progress is asked to stop (it takes its failure ending).
    void BeginClose();
    // Polled from the window's event loop until it returns true: each worker has ended
    // its run, been told to quit, ended its thread and been joined.
    bool CloseStep();

    // A run's worker is still alive (running, or idle after a run on the TCP link).
    bool HasLiveWorker() const;
    CQX_Config_Thread_Zephra_As_Master* MasterWorker() const { return master_; }
    CQX_Config_Thread_Zephra_As_Slave* SlaveWorker() const { return slave_; }
    CSocketManager& SocketClient() { return socketClient_; }

  private:
    void RetireCurrentWorker();
    bool AllWorkersFinished() const;
    void JoinAll();

    CSocketManager socketClient_;
    std::unique_ptr<UpgradeWorker> worker_;
    std::vector<std::unique_ptr<UpgradeWorker>> retired_;  // earlier runs, told to quit
    CQX_Config_Thread_Zephra_As_Master* master_ = nullptr;
    CQX_Config_Thread_Zephra_As_Slave* slave_ = nullptr;
    bool quitPosted_ = false;  // closing: the current worker has been told to quit
};

}  // namespace qxv
