#pragma once
// Upgrade workers: a thread with its own small message queue that runs one engine
// and reports every step to a ReportTarget (the main window, the terminal, a test).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/upgrade_settings.h"

namespace qxv {

class RunLog;
class CSocketManager;

// Thread message that drives a worker; wParam holds the command.
inline constexpr unsigned WM_CONFIG_CMD = 32779;  // WM_APP + 11
inline constexpr uintptr_t kConfigCmdStart = 0;   // run the engine once
inline constexpr uintptr_t kConfigCmdStop = 5;    // enable Start, release the driver, quit

// A thread with a message queue: posted messages are handled in order on the thread.
// A class derived from it must end the thread (PostQuit, then Join) at the start of
// its own destructor: the thread runs the derived class's code until it ends.
class WorkerThread {
  public:
    WorkerThread() = default;
    virtual ~WorkerThread();  // posts quit and joins
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; returns once InitInstance has run and the queue takes messages.
    // False when the thread cannot be created, already exists, or InitInstance fails.
    bool CreateThread();
    void PostThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam = 0);
    void PostQuit();  // handled after the messages already queued
    bool IsFinished() const { return finished_.load(); }  // the thread has ended
    // Waits for the thread to end. Safe to call more than once, from any thread but
    // the worker's own (where it does nothing).
    void Join();

  protected:
    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return 0; }
    virtual void OnThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    // Runs on the thread after each message's handler has returned.
    virtual void OnMessageHandled(unsigned message, uintptr_t wParam) {
        (void)message, (void)wParam;
    }

  private:
    struct Message {
        bool quit;
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    void Run();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Message> queue_;
    std::atomic<bool> finished_{false};
    std::mutex joinMutex_;
};

// What the master and the slave worker share: settings, reporting, stop request.
class UpgradeWorker : public WorkerThread {
  public:
    // Copies settings into the worker's own record; returns 0.
    int CopySettings(const UpgradeSettings& settings);
    const UpgradeSettings& Settings() const { return settings; }

    // Asks a running engine to end: every wait notices within one poll, a transfer in
    // progress is cancelled with three CAN, the run takes its failure ending.
    virtual void RequestStop();
    bool StopRequested() const { return stop_.load(); }

    // True once the engine's run has ended with its success ending. Each engine calls
    // MarkRunEnded() at either ending, after it posts the stop command (so a quit an
    // owner posts on seeing the end queues behind it) or before it returns.
    bool Succeeded() const { return succeeded_.load(); }
    // True once the engine has called MarkRunEnded, the start command's handler has
    // returned after running the engine, or the thread has ended. The serial paths also
    // post the stop command, so their thread ends by itself; the TCP path leaves it
    // idle, and an owner that waits for the end of a run uses this, then PostQuit and
    // Join (which also waits for the rest of the run's clean-up).
    bool RunFinished() const { return runFinished_.load(); }
    // Waits up to timeoutMs for RunFinished(); returns it.
    bool WaitRunFinished(int timeoutMs);

    // Reporting, called on the worker thread; each returns when the target handled it.
    void ShowLine(const std::string& text);  // stamp + " => " + text + CR LF
    // The range 0..max: the 16-bit range message when max fits in 16 bits, otherwise the
    // 32-bit one, so that a large package keeps a true range.
    void SetProgressRange(int32_t max);
    void SetProgressPos(int32_t pos);
    void SetBarColour(uint32_t colour);  // sent twice: the bar repaints before it stores
    void EnableStart(bool enable);

    // The engine's whole run, on the worker thread (the start command runs it once).
    virtual void RunUpgrade() = 0;

  protected:
    bool InitInstance() override;
    int ExitInstance() override;
    // WM_CONFIG_CMD: start runs the engine once per worker; stop enables Start, releases
    // what the run holds and ends the thread.
    void OnThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam) final;
    void OnMessageHandled(unsigned message, uintptr_t wParam) override;
    // The stop command's share of the clean-up: the driver (and the slave's timer).
    virtual void ReleaseRunResources() = 0;
    // The run's verdict; also marks the run finished.
    void MarkRunEnded(bool succeeded);

    UpgradeSettings settings;
    RunLog* log = nullptr;
    std::string received;
    uint8_t readBuffer[1024] = {};
    bool started = false;
    std::atomic<bool> stop_{false};

  private:
    void SetRunFinished();

    std::atomic<bool> succeeded_{false};
    std::atomic<bool> runFinished_{false};
    std::mutex finishMutex_;
    std::condition_variable finishWake_;
};

class SerialDriver;

class CQX_Config_Thread_Zephra_As_Master final : public UpgradeWorker {
  public:
    CQX_Config_Thread_Zephra_As_Master();
    ~CQX_Config_Thread_Zephra_As_Master() override;

    void RunUpgrade() override;
    // 1 good word, 0 error word, -1 budget spent or stop requested; the collected text
    // in *text (may be null).
    int WaitResponse(const char* goodWord, const char* errorWord, int budgetMs, bool useErrorWord,
                     std::string* text);

  protected:
    void ReleaseRunResources() override;

  private:
    struct MasterRun;
    bool RunSteps(MasterRun& run);
    bool CheckDaemon();
    bool CheckProduct();
    bool SendModules(MasterRun& run);
    bool ResetBoard();
    bool WriteWord(const char* word);
    bool Pause(int ms);                    // false when a stop was requested
    void Report(const std::string& text);  // shown and logged
    void LogOnly(const std::string& text);

    SerialDriver* driver = nullptr;
};

class CQX_Config_Thread_Zephra_As_Slave final : public UpgradeWorker {
  public:
    CQX_Config_Thread_Zephra_As_Slave();
    ~CQX_Config_Thread_Zephra_As_Slave() override;

    void SetTcpLink(CSocketManager* link) { tcpLink = link; }
    void RequestStop() override;  // also disconnects the TCP link

    void RunUpgrade() override;
    // 1 okWord seen, 0 failWord seen (when checkFail), -1 budget spent or stop requested.
    int WaitForBoardWord(const char* okWord, const char* failWord, int budgetMs, bool checkFail);
    void FollowXmodemProgress();  // the progress timer's callback

    // The minutes the download line announces for a package of size bytes.
    static int32_t EstimateDownloadMinutes(uint64_t size, uint32_t downloadBaud);

    // What ends the process after the unsupported-link-type box (std::exit by default);
    // returns the previous one. A test installs one that returns.
    using ProcessExit = void (*)(int code);
    static ProcessExit SetProcessExit(ProcessExit exitFn);

    // The request record's model field: at most this many bytes before its zero.
    static constexpr size_t kModelFieldMax = 23;

  protected:
    void ReleaseRunResources() override;

  private:
    struct SerialRun;
    void RunSerial();
    bool RunSerialSteps(SerialRun& run);
    void SerialFailureEnd(SerialRun& run);
    void RunTcp();
    void StopFollowing();
    bool Pause(int ms);             // false when a stop was requested
    void Rest(bool quiet, int ms);  // the pause between two polls of the board
    void ShowAndLog(const std::string& text);
    void LogOnly(const std::string& text);

    CSocketManager* tcpLink = nullptr;
    class PeriodicTimer* progressTimer = nullptr;
    SerialDriver* driver = nullptr;
    std::atomic<int32_t> progressMax{0};
    std::atomic<int32_t> followXmodem{0};
    // Held by the progress callback while it reads the driver and reports, and by the
    // worker when it ends the following: no report can land after that.
    std::mutex followMutex_;
};

// Start's choice: the master worker for family 1, the slave worker for any other.
// Copies the settings in and lends the slave worker tcpLink; the thread is not started.
std::unique_ptr<UpgradeWorker> MakeWorkerFor(const UpgradeSettings& settings,
                                             CSocketManager* tcpLink);

}  // namespace qxv
