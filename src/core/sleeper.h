#pragma once
// All waiting that the protocols count in sleeps goes through one replaceable
// sleeper, so a test of a budget running out takes milliseconds, not minutes.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qxv {

using SteadyTime = std::chrono::steady_clock::time_point;

class Sleeper {
  public:
    virtual ~Sleeper() = default;
    // Pauses for about ms milliseconds.
    virtual void SleepMs(int ms) = 0;
    // One pause of ms milliseconds in a run of pauses (SleepRun) that ends at due. The
    // real sleeper sleeps until due; any other takes it as SleepMs(ms).
    virtual void SleepUntil(SteadyTime due, int ms) {
        (void)due;
        SleepMs(ms);
    }
    // The longest a readiness wait (poll on a port) may block in place of a pause of
    // ms milliseconds. The real sleeper allows ms; a fast one allows 0.
    virtual int WaitLimitMs(int ms) { return ms; }
};

// The sleeper in use: the real one unless a test installed another.
Sleeper& CurrentSleeper();
// Installs a sleeper (not owned); nullptr restores the real one.
void SetSleeper(Sleeper* sleeper);

// Sleeps for real.
class RealSleeper final : public Sleeper {
  public:
    void SleepMs(int ms) override;
    void SleepUntil(SteadyTime due, int ms) override;
};

// Takes no time; counts what it was asked for. Readiness waits become non-blocking.
class InstantSleeper final : public Sleeper {
  public:
    void SleepMs(int ms) override;
    int WaitLimitMs(int) override { return 0; }
    int64_t TotalMs() const { return total_.load(); }
    int64_t Calls() const { return calls_.load(); }

  private:
    std::atomic<int64_t> total_{0};
    std::atomic<int64_t> calls_{0};
};

// The pauses that one budget counts, one after another. Each pause ends ms after the
// end of the one before it rather than ms after it began, so the little that every
// wake-up comes late (and the work between two pauses) does not add up over the run:
// 400 pauses of 10 ms take 4 s. A run that fell behind by more than one pause, or that
// was cut short by input (Restart), starts again from the time of its next pause.
class SleepRun {
  public:
    // A pause of ms through the current sleeper.
    void Sleep(int ms) { CurrentSleeper().SleepUntil(NextDue(ms), ms); }
    // Moves the run on by count pauses of ms and returns when the last of them ends.
    SteadyTime NextDue(int ms, int count = 1);
    // Takes back the last count pauses of ms: they did not happen.
    void TakeBack(int ms, int count) { due_ -= std::chrono::milliseconds(ms) * count; }
    // The next pause starts from its own time, not from the end of the last one.
    void Restart() { running_ = false; }

  private:
    SteadyTime due_{};
    bool running_ = false;
};

// Installs a sleeper for the lifetime of a scope.
class ScopedSleeper {
  public:
    explicit ScopedSleeper(Sleeper& sleeper) { SetSleeper(&sleeper); }
    ~ScopedSleeper() { SetSleeper(nullptr); }
    ScopedSleeper(const ScopedSleeper&) = delete;
    ScopedSleeper& operator=(const ScopedSleeper&) = delete;
};

}  // namespace qxv
