#pragma once
// The master worker and its engine: the daemon program and the modules of a
// master-family package by XMODEM over one serial port, with a line-based dialogue of
// command and response words.

#include <cstdint>
#include <span>
#include <string>

#include "engines/board_link.h"
#include "engines/worker_frame.h"

namespace qxv {

class CQX_Config_Thread_Zephra_As_Master final : public UpgradeWorker {
  public:
    CQX_Config_Thread_Zephra_As_Master();
    ~CQX_Config_Thread_Zephra_As_Master() override;

    bool RunUpgrade() override;
    // 1 good word, 0 error word (when useErrorWord), -1 budget spent or stop requested;
    // the collected text in *text (may be null).
    int WaitResponse(const char* goodWord, const char* errorWord, int budgetMs, bool useErrorWord,
                     std::string* text);

  protected:
    void ReleaseRunResources() override;

  private:
    struct MasterRun;
    bool RunSteps(MasterRun& run);
    bool OpenPort();
    bool LoadDaemon(MasterRun& run);
    int64_t TransferTotal(MasterRun& run);
    bool SendDaemon(MasterRun& run);
    int32_t Send(std::span<const uint8_t> data);  // one timed XMODEM transfer
    bool CheckDaemon();
    bool CheckProduct();
    bool SendModules(MasterRun& run);
    bool SendModule(MasterRun& run, bool* last);
    bool ResetBoard();

    BoardLink link{StopFlag(), &MutableMeter().xmodem};
};

}  // namespace qxv
