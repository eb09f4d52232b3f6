#pragma once
// The slave worker and its engine: over a serial port it restarts a boot-loader board,
// sets it to product mode when needed and sends the whole package by XMODEM-1K; over
// TCP it exchanges a handshake record with the receiver's upgrade service and streams
// the package.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "engines/board_link.h"
#include "engines/worker_frame.h"

namespace qxv {

class CSocketManager;
class PeriodicTimer;

class CQX_Config_Thread_Zephra_As_Slave final : public UpgradeWorker {
  public:
    CQX_Config_Thread_Zephra_As_Slave();
    ~CQX_Config_Thread_Zephra_As_Slave() override;

    void SetTcpLink(CSocketManager* link) { tcpLink = link; }
    void RequestStop() override;  // also disconnects the TCP link

    bool RunUpgrade() override;
    // 1 okWord seen, 0 failWord seen (when checkFail), -1 budget spent or stop requested.
    int WaitForBoardWord(const char* okWord, const char* failWord, int budgetMs, bool checkFail);
    void FollowXmodemProgress();  // the progress timer's callback

    // The minutes the download line announces for a package of size bytes.
    static int32_t EstimateDownloadMinutes(uint64_t size, uint32_t downloadBaud);

    // The request record's model field: at most this many bytes before its zero.
    static constexpr size_t kModelFieldMax = 23;

  protected:
    void ReleaseRunResources() override;
    bool EndsWithStopCommand() const override;

  private:
    // The run of each link the engine serves; null for a link it has no path for.
    using Path = bool (CQX_Config_Thread_Zephra_As_Slave::*)();
    static Path PathFor(Link link);

    // The serial path, step by step; each step reports its own failure.
    struct SerialRun;
    bool RunSerial();
    bool OpenPort();
    bool LoadPackage(SerialRun& run);
    bool RestartBoard();
    bool AwaitUpdater();
    bool SetUpProductMode();
    bool SendPackage(SerialRun& run);
    bool AwaitVerdict();
    void SerialSuccessEnd();
    void SerialFailureEnd();
    void StopFollowing();

    // The TCP path.
    struct TcpRun;
    bool RunTcp();
    bool OpenTcpPackage(TcpRun& run);
    bool Handshake(TcpRun& run);
    bool StreamPackage(TcpRun& run);
    // Notes how the stream failed (silence for timedOut, else the receiver ended it).
    bool StreamFailed(bool timedOut, StreamFailure silence, int budgetMs);
    // Notes what the stream delivered; delivered: the receiver's close showed that it
    // took every byte handed over.
    void NoteTcpDelivery(bool delivered);

    CSocketManager* tcpLink = nullptr;
    PeriodicTimer* progressTimer = nullptr;
    BoardLink link{StopFlag(), &MutableMeter().xmodem};
    std::atomic<int32_t> progressMax{0};
    std::atomic<int32_t> followXmodem{0};
    // Held by the progress callback while it reads the driver and reports, and by the
    // worker when it ends the following: no report can land after that.
    std::mutex followMutex_;
};

}  // namespace qxv
