#pragma once
// All waiting that the protocols count in sleeps goes through one replaceable
// sleeper, so a test of a budget running out takes milliseconds, not minutes.

#include <atomic>
#include <cstdint>

namespace qxv {

class Sleeper {
  public:
    virtual ~Sleeper() = default;
    // Pauses for about ms milliseconds.
    virtual void SleepMs(int ms) = 0;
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

// Installs a sleeper for the lifetime of a scope.
class ScopedSleeper {
  public:
    explicit ScopedSleeper(Sleeper& sleeper) { SetSleeper(&sleeper); }
    ~ScopedSleeper() { SetSleeper(nullptr); }
    ScopedSleeper(const ScopedSleeper&) = delete;
    ScopedSleeper& operator=(const ScopedSleeper&) = delete;
};

}  // namespace qxv
