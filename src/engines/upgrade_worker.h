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
inline constexpr uintptr_t kConfigCmdStart = 0;    // run the engine once
inline constexpr uintptr_t kConfigCmdStop = 5;     // enable Start, release the driver, quit

// A thread with a message queue: posted messages are handled in order on the thread.
class WorkerThread {
public:
    WorkerThread() = default;
    virtual ~WorkerThread();  // posts quit and joins
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; returns once InitInstance has run and the queue takes messages.
    bool CreateThread();
    void PostThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam = 0);
    void PostQuit();  // handled after the messages already queued
    bool IsFinished() const { return finished_.load(); }  // the thread has ended
    void Join();

protected:
    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return 0; }
    virtual void OnThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;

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

    // Reporting, called on the worker thread; each returns when the target handled it.
    void ShowLine(const std::string& text);  // stamp + " => " + text + CR LF
    void SetProgressRange(int32_t max);
    void SetProgressPos(int32_t pos);
    void SetBarColour(uint32_t colour);  // sent twice: the bar repaints before it stores
    void EnableStart(bool enable);

protected:
    bool InitInstance() override;
    int ExitInstance() override;

    UpgradeSettings settings;
    RunLog* log = nullptr;
    std::string received;
    uint8_t readBuffer[1024] = {};
    bool started = false;
    std::atomic<bool> stop_{false};
};

class SerialDriver;

class CQX_Config_Thread_Zephra_As_Master final : public UpgradeWorker {
public:
    CQX_Config_Thread_Zephra_As_Master();
    ~CQX_Config_Thread_Zephra_As_Master() override;

    void RunUpgrade();
    // 1 good word, 0 error word, -1 budget spent; the collected text in *text.
    int WaitResponse(const char* goodWord, const char* errorWord, int budgetMs, bool useErrorWord,
                     std::string* text);

protected:
    void OnThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;

private:
    SerialDriver* driver = nullptr;
};

class CQX_Config_Thread_Zephra_As_Slave final : public UpgradeWorker {
public:
    CQX_Config_Thread_Zephra_As_Slave();
    ~CQX_Config_Thread_Zephra_As_Slave() override;

    void SetTcpLink(CSocketManager* link) { tcpLink = link; }
    void RequestStop() override;  // also disconnects the TCP link

    void RunUpgrade();
    // 1 okWord seen, 0 failWord seen (when checkFail), -1 budget spent.
    int WaitForBoardWord(const char* okWord, const char* failWord, int budgetMs, bool checkFail);
    void FollowXmodemProgress();  // the progress timer's callback

protected:
    void OnThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;

private:
    void RunSerial();
    void RunTcp();

    CSocketManager* tcpLink = nullptr;
    class PeriodicTimer* progressTimer = nullptr;
    SerialDriver* driver = nullptr;
    std::atomic<int32_t> progressMax{0};
    std::atomic<int32_t> followXmodem{0};
};

// Start's choice: the master worker for family 1, the slave worker for any other.
// Copies the settings in and lends the slave worker tcpLink; the thread is not started.
std::unique_ptr<UpgradeWorker> MakeWorkerFor(const UpgradeSettings& settings,
                                             CSocketManager* tcpLink);

}  // namespace qxv
