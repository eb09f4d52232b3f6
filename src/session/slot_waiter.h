#pragma once
// Between two boards of a slot in continuous mode: after a board's verdict the slot waits
// for the next board on the same port name, and never takes the board that is still
// there for a new one. A next board is
//  - the port's device going away and coming back: the name stops existing or stops
//    standing for the same device, then stands for a device that opens (an adapter
//    re-plugged, a board restarted behind the same name); or
//  - behind an adapter that stays, a power-up: the line silent for at least the
//    power-off gap, then what a powering-up board prints (the boot words the engines look
//    for). Output that follows the verdict without such a silence (the upgraded board
//    restarting, its normal output) is the same board.
// The port is looked at in short slices; Stop ends the wait at once, Nudge makes the
// waiter look again at once (a port monitor that saw a change).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/said.h"
#include "package/product.h"
#include "session/board_row.h"

namespace qxv {

// "waiting for the board to be removed", "waiting for the next board" (empty for kNone).
Said SlotWaitText(SlotWait wait);
// "json" words: "removal", "next-board", "".
const char* SlotWaitWord(SlotWait wait);

// What the waiter asks of the system about a port; a stand-in in tests.
class PortPresence {
  public:
    virtual ~PortPresence() = default;
    // What the name stands for now (the device behind it, as the system tells it apart
    // from another); empty when the name does not exist.
    virtual std::string Identity(const std::string& port) = 0;
    // Whether the port opens now (it is closed again at once).
    virtual bool Opens(const std::string& port) = 0;
    // Opens the port to listen to the board at rate; false when it does not open.
    virtual bool Listen(const std::string& port, int32_t rate) = 0;
    // What the board sent since the last call, never waiting: the count, 0 for nothing,
    // -1 when the device has gone.
    virtual int Heard(uint8_t* buffer, uint32_t capacity) = 0;
    virtual void EndListening() = 0;
};

// The system's: the name's device node on POSIX, the device a COM name maps to on
// Windows; listening through the serial driver.
std::unique_ptr<PortPresence> SystemPortPresence();

// The words that show a board of family powering up, and the rate they come at (the
// rates of product as its run used them).
std::vector<std::string> PowerUpWords(ProductFamily family);
int32_t PowerUpRate(const ProductInfo& product);

struct SlotWaiterOptions {
    std::chrono::milliseconds slice{50};  // how often the port is looked at
    // How long the line must be silent before boot words count as a new power-up: longer
    // than a board's own restart after its upgrade stays quiet, shorter than an operator
    // takes to swap boards.
    std::chrono::milliseconds powerOffGap{3000};
};

class SlotWaiter {
  public:
    SlotWaiter(PortPresence& presence, SlotWaiterOptions options = {});

    // What the slot waits for: the port, the rate its board's boot output comes at and
    // the words of a power-up (none: no listening). waiting is told every change of what
    // the slot waits for. true when a next board is there, false when stopped.
    bool AwaitNextBoard(const std::string& port, int32_t rate,
                        const std::vector<std::string>& powerUpWords,
                        const std::function<void(SlotWait)>& waiting);

    // Ends a wait at once (and every later one); any thread.
    void Stop();
    // Makes a wait look at the port now; any thread.
    void Nudge();

  private:
    // Sleeps one slice unless stopped or nudged; false once stopped.
    bool Pause();

    PortPresence& presence_;
    SlotWaiterOptions options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    bool nudged_ = false;
};

}  // namespace qxv
