#pragma once
// The serial engines' link to the board: the driver, what the board has said so far and
// the stop request every wait honours. One link per run; its destructor releases the
// driver, as the stop command does through Release().

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/sleeper.h"

namespace qxv {

class SerialDriver;
struct XmodemCounters;

// How a wait for the board's words ended.
enum class Heard {
    kOk,       // the word the engine hoped for
    kFail,     // the word that means the board refused
    kNothing,  // the budget ran out first
    kStopped,  // the owner asked the run to stop
};

// What Open found: a driver that could not be created, or the driver's own error code
// and the system's reason for a device that did not open.
struct LinkOpenResult {
    bool opened = false;
    bool created = false;
    int32_t errorCode = 0;
    std::string systemText;
};

class BoardLink {
  public:
    // The length of one poll while waiting for words; budgets count down in these.
    static constexpr int kPollMs = 10;
    // The slices a Pause sleeps in: a stop asked during a pause ends it within one.
    static constexpr int kPauseSliceMs = 50;
    // What is kept of the board's talk: a board that talks on without the awaited words
    // (no line ends, noise) must not fill the memory while a step waits. Past the limit
    // only the newest kHeardTail bytes stay, far more than the longest awaited word.
    static constexpr size_t kHeardLimit = 64 * 1024;
    static constexpr size_t kHeardTail = 4 * 1024;

    // counters (may be null) get what every XMODEM transfer on the link went through.
    explicit BoardLink(const std::atomic<bool>& stop, XmodemCounters* counters = nullptr)
        : stop_(stop), counters_(counters) {}
    ~BoardLink();
    BoardLink(const BoardLink&) = delete;
    BoardLink& operator=(const BoardLink&) = delete;

    // Creates the driver for port at baud (8 data bits, no parity, one stop bit) and
    // opens it. The driver stays until Release, also when it did not open.
    LinkOpenResult Open(const std::string& port, uint32_t baud);
    // Closes and destroys the driver; nothing when there is none.
    void Release();
    // Null before Open and after Release. Transfers, rates and purges go through it.
    SerialDriver* Driver() const { return driver_.load(); }

    // Writes word to the board; false when the driver did not take it.
    bool Say(std::string_view word);

    // Reads what the board has sent, up to its first zero byte (boards pad with zeros),
    // and adds it to what was heard (bounded, see kHeardLimit). Empty when nothing came;
    // throws the driver's exception when the device failed. *quiet tells an empty read
    // from a zero chunk.
    std::string_view Listen(bool* quiet);
    // Everything heard since the last Forget (its newest part, once it grew long).
    const std::string& Received() const { return received; }
    void Forget() { received.clear(); }

    // Polls every kPollMs until okWord (or failWord, when not null) is in what the board
    // said since the call, the budget is spent (0 or less: no budget) or a stop is
    // asked. onChunk sees every chunk read; *heard gets the text collected.
    Heard WaitFor(const char* okWord, const char* failWord, int budgetMs,
                  const std::function<void(std::string_view)>& onChunk = nullptr,
                  std::string* heard = nullptr);

    // A pause in slices of kPauseSliceMs; false as soon as a stop is asked.
    bool Pause(int ms) const;
    // The pause between two polls: after a quiet poll it ends as soon as the board
    // speaks, so an answer is taken at once; after a poll that brought bytes it runs in
    // full, so a board that keeps talking cannot use up a budget faster than it counts.
    // Rests that follow each other run to deadlines (SleepRun): a wait's budget of 4000
    // takes 4 s of quiet line, not 4 s plus every wake-up's lateness.
    void Rest(bool quiet, int ms);
    // Up to `rests` quiet rests of ms in a row, ended by input as Rest(true, ms) ends
    // each; returns how many passed. With the real sleeper they are one wait on the port
    // of at most 50 ms (SerialDriver::AwaitInput): the budget they take is the same, a
    // stop is seen within 50 ms.
    int RestQuietly(int ms, int rests);

    bool StopRequested() const { return stop_.load(); }

  private:
    const std::atomic<bool>& stop_;
    XmodemCounters* counters_;
    std::atomic<SerialDriver*> driver_{nullptr};
    std::string received;
    uint8_t readBuffer[1024] = {};
    SleepRun rests_;
};

}  // namespace qxv
