#pragma once
// The upgrade window's runs without widgets: each Start is a board's run on the one
// process-wide run log with the window's settings (the wizard validated the package and
// wrote the configuration block), started without waiting; Exit does what the link
// needs, and closing the window stops a run through its failure ending and waits for
// every worker. Between runs it gives the ended run's verdict and the way back to the
// wizard. The window owns one of these (it lends its socket client to each slave worker,
// which stays idle between runs on the TCP link) and keeps its controls.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/upgrade_settings.h"
#include "net/socket_comm.h"
#include "package/package_signature.h"
#include "session/board_run_core.h"
#include "session/window_words.h"

namespace qxv {

class CQX_Config_Thread_Zephra_As_Master;
class CQX_Config_Thread_Zephra_As_Slave;

// The record of the window's runs (the command line's --report): a row per run that
// ended, with the command line's columns.
struct WindowRecord {
    std::string path;
    std::string packageSha256;
    std::string toolVersion;
    SignatureCheck signature;  // the accepted package's
};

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
    // The line a started run opens with in the information box: a separator for every
    // run after the first, nothing for the first.
    std::string RunOpeningLine() const;

    // The current run's verdict once the run has ended, given once per run; nothing
    // while it runs, before the first Start and after the verdict was taken. A face asks
    // when its Start is enabled again (the run's last report may come just before its
    // ending: ask again shortly when nothing came).
    std::optional<WindowVerdict> TakeVerdict();
    // A run has been started and its verdict not yet taken.
    bool AwaitsVerdict() const { return run_ != nullptr && !verdictTaken_; }

    // The way back to the wizard: editor reopens it with the choices as they stand and
    // gives the new settings after Finish, nothing after Cancel.
    using SettingsEditor = std::function<std::optional<UpgradeSettings>()>;
    void SetSettingsEditor(SettingsEditor editor) { editor_ = std::move(editor); }
    // Whether the window offers the way back now: it has one, and Start is enabled
    // (no run is in progress).
    bool OffersSettings(bool startEnabled) const { return startEnabled && editor_ != nullptr; }
    // Runs the editor; true with settings replaced (their window kept) after Finish,
    // false with settings as they were after Cancel.
    bool EditSettings(UpgradeSettings& settings);

    // Every run that ends from now on gets a row in record's file.
    void SetRecord(WindowRecord record) { record_ = std::move(record); }
    // A row could not be written.
    bool RecordFailed() const { return recordFailed_; }

    // Exit: a TCP run's connection is closed, a master worker told to quit.
    void Exit(Link linkType);

    // Closing: a run still in progress is asked to stop (it takes its failure ending).
    void BeginClose();
    // Polled from the window's event loop until it returns true: each worker has ended
    // its run, been told to quit, ended its thread and been joined.
    bool CloseStep();

    // A run is in progress: started, and its ending not reached yet.
    bool RunInProgress() const;
    // Closing the window now would abandon a run in progress: the operator is asked first.
    bool CloseAsksFirst() const { return RunInProgress(); }
    // While a run waits for the board or the receiver: what it waits for, with the limit
    // and the time left (or, while the board writes its firmware, the time so far), in the
    // display language; empty otherwise. now is the window's clock.
    std::string WaitStatus(std::chrono::steady_clock::time_point now) const;

    // A run's worker is still alive (running, or idle after a run on the TCP link).
    bool HasLiveWorker() const;
    CQX_Config_Thread_Zephra_As_Master* MasterWorker() const { return master_; }
    CQX_Config_Thread_Zephra_As_Slave* SlaveWorker() const { return slave_; }
    CSocketManager& SocketClient() { return socketClient_; }

  private:
    void RetireCurrentRun();
    // The ended run's row, once per run, when there is a record.
    void RecordEndedRun();
    bool AllWorkersFinished() const;
    void JoinAll();

    CSocketManager socketClient_;
    std::unique_ptr<BoardRunCore> run_;
    std::vector<std::unique_ptr<BoardRunCore>> retired_;  // earlier runs, told to quit
    CQX_Config_Thread_Zephra_As_Master* master_ = nullptr;
    CQX_Config_Thread_Zephra_As_Slave* slave_ = nullptr;
    bool quitPosted_ = false;  // closing: the current worker has been told to quit
    int runsStarted_ = 0;
    bool verdictTaken_ = false;
    SettingsEditor editor_;
    std::optional<WindowRecord> record_;
    bool recordFailed_ = false;
    bool runRecorded_ = false;
    std::chrono::system_clock::time_point runBegin_;
    // The step the current run is in and when it began (steady clock ticks), written by
    // the worker's thread.
    std::atomic<int> step_{0};
    std::atomic<std::chrono::steady_clock::rep> stepSince_{0};
};

}  // namespace qxv
