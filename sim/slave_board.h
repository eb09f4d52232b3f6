#pragma once
// A simulated slave-family board on a pseudo-terminal. It runs its application until
// it is restarted ("unlogall\r\n" followed by "reset\r\n", or a power cycle), then
// boots: a board not in product mode stops in its boot loader, which announces
// "MX35 U-Boot" and takes the product-mode lines; a board in product mode starts its
// updater, which prints "QuelLis Updating", receives the package by XMODEM-1K,
// flashes for a while and gives its verdict.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/pty_port.h"

namespace qxv {

struct SlaveBoardOptions {
    bool productMode = true;    // false: the boot loader waits for the product-mode lines
    bool silent = false;        // never says anything (it still reads, so the line never jams)
    bool splitBanner = false;   // the updater's banner in two writes, a pause between them
    bool zeroInBanner = false;  // a zero byte after "QuelLis Up": what follows it is lost
    enum class Verdict { kSucceed, kFailed, kNone };
    Verdict verdict = Verdict::kSucceed;
    int flashMs = 100;                   // how long the board "flashes" before its verdict
    int blockDelayMs = 0;                // a slow flash: pause before each block's ACK
    std::vector<uint8_t> expectedImage;  // when set, a different image fails the upgrade
    // Called when the board goes quiet for good (no verdict, silent board), so a test
    // can let the engine's budget run out at once.
    std::function<void()> onQuiet;
};

class SlaveBoard {
  public:
    // Opens the pseudo-terminal (linkPath, when given, becomes a symlink to it).
    static std::unique_ptr<SlaveBoard> Open(const SlaveBoardOptions& options,
                                            const std::string& linkPath = "");
    ~SlaveBoard();  // Stop
    SlaveBoard(const SlaveBoard&) = delete;
    SlaveBoard& operator=(const SlaveBoard&) = delete;

    // The device the engine opens: the symlink when one was asked for.
    std::string PortName() const;
    const std::string& DevicePath() const { return port_->DevicePath(); }
    int SlaveFd() const { return port_->SlaveFd(); }

    bool Start();       // runs the board on its own thread
    void Stop();        // ends the thread; idempotent
    void PowerCycle();  // the operator switches the board off and on

    // Observations, safe from any thread.
    std::string Transcript() const;           // every byte from the engine outside the transfer
    int Boots() const;                        // restarts so far
    int ProductModeSetups() const;            // times the boot loader saved product mode
    bool ImageReceived() const;               // a transfer ended well
    std::vector<uint8_t> Image() const;       // the received blocks, filling included
    std::string LastEvent() const;            // what the board did last, for messages
    std::vector<std::string> Events() const;  // everything it did, in order
    // Waits until pred holds over the board's state or timeoutMs runs out.
    bool WaitFor(const std::function<bool(const SlaveBoard&)>& pred, int timeoutMs) const;

  private:
    SlaveBoard(std::unique_ptr<PtyPort> port, const SlaveBoardOptions& options);
    enum class Stage { kApplication, kBoot, kEnd };
    void Run();
    Stage RunApplication();
    Stage Boot();
    Stage RunBootLoader();
    Stage RunUpdater();
    Stage StayQuiet();
    bool Pause(int ms);  // false when stopping
    bool Say(const std::string& text);
    void Record(const uint8_t* data, int n);
    void Event(const std::string& what);

    std::unique_ptr<PtyPort> port_;
    SlaveBoardOptions options_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> powerCycle_{false};
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string transcript_;
    int boots_ = 0;
    int setups_ = 0;
    bool productMode_ = true;
    bool imageReceived_ = false;
    std::vector<uint8_t> image_;
    std::vector<std::string> events_;
};

}  // namespace qxv
