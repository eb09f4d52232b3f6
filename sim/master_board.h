#pragma once
// A simulated master-family board on a pseudo-terminal: its boot prompt, the daemon
// program it takes by XMODEM-1K, the command words the daemon answers, and switches
// for the faults that matter to an upgrade. It keeps what it received, so that a test
// can compare it with the package.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/pty_port.h"

namespace qxv {

struct MasterBoardOptions {
    // When not empty, a symlink to the board's device is made here.
    std::string linkPath;
    // The name the version reply carries, and what follows it on the line.
    std::string boardName = "KA842";
    std::string nameEnd = "\n";
    // How often the board's XMODEM receiver repeats its start request until the first
    // block comes. The prompt's own "C" is usually taken by whoever waits for the
    // prompt, so the first transfer starts on a repeat.
    int startRepeatMs = 1000;
    // How long the board takes to store a module before it confirms it. The sender
    // drains the line after its EOT, so an answer that came at once would be lost.
    int flashMs = 200;
    // Called on the board's thread after flashing, before it confirms module N (1-based);
    // a test holds the answer here until the engine waits for it.
    std::function<void(int module)> beforeLoadAnswer;

    // Faults. Modules are counted from 1 in the order of their load commands; 0 is off.
    bool bootPrompt = true;     // false: the board never prints its prompt nor answers
    bool versionError = false;  // the version query gets the error word
    int nakModule = 0;          // every block of this module is NAKed until the sender gives up
    int silentLoadModule = 0;   // this module is received but never confirmed
    bool answerReset = true;    // false: the reset command gets no answer
    int vanishModule = 0;       // the device disappears when this module's ...
    int vanishBlock = 1;        // ... block arrives

    // Called on the board's thread with each new block: module 0 is the daemon program.
    std::function<void(int module, int block)> onBlock;
};

struct MasterBoardModule {
    int32_t loadParam = 0;
    int32_t size = 0;           // as the load command gave it
    std::vector<uint8_t> data;  // every block whole, XMODEM filling included
    bool complete = false;      // the transfer ended with an acknowledged EOT
};

struct MasterBoardRecord {
    std::vector<uint8_t> daemon;  // the last daemon program taken, filling included
    bool daemonComplete = false;
    std::vector<MasterBoardModule> modules;
    std::vector<std::string> commands;  // every command line, without its line end
    int prompts = 0;                    // how often the boot prompt was printed
};

class MasterBoard {
  public:
    explicit MasterBoard(MasterBoardOptions options = {});
    ~MasterBoard();  // Stop
    MasterBoard(const MasterBoard&) = delete;
    MasterBoard& operator=(const MasterBoard&) = delete;

    // Opens the pseudo-terminal and starts the board on a thread of its own; the board
    // prints its prompt at once. False when no pseudo-terminal (or symlink) can be made.
    bool Start();
    // Ends the board's thread and closes its device. Safe to call more than once.
    void Stop();
    // Presses the reset button: whatever the board was doing, it prints its prompt
    // again and waits for a daemon program. The reset command does the same.
    void Reset();

    const std::string& DevicePath() const;
    MasterBoardRecord Record() const;
    // True when the board's device has gone (after a vanish fault).
    bool Vanished() const { return vanished_.load(); }

  private:
    enum class Outcome { Continue, Stop };
    void Run();
    Outcome Boot();
    Outcome Serve();
    void Handle(const std::string& line, Outcome* next, bool* leave);
    void ReceiveModule(int32_t loadParam, int32_t size);
    bool Interrupted(Outcome* next);
    void Say(const std::string& text);

    MasterBoardOptions o_;
    std::unique_ptr<PtyPort> port_;
    std::thread thread_;
    std::atomic<bool> interrupt_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> reset_{false};
    std::atomic<bool> vanished_{false};
    mutable std::mutex mutex_;
    MasterBoardRecord record_;
};

}  // namespace qxv
