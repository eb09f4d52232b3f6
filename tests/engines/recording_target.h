#pragma once
// Test doubles for driving an upgrade worker: a ReportTarget that records everything a
// worker reports, and a sleeper that lets a budget run out at once while a simulated
// peer is deliberately silent.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/report_target.h"
#include "core/sleeper.h"

namespace qxv::test {

// One report to the progress bar: its range maximum, position or colour.
struct BarReport {
    enum class Kind { kRange, kPos, kColour };
    Kind kind = Kind::kPos;
    int64_t value = 0;
};

// Records information lines, progress-bar reports and Start states, from any thread.
class RecordingTarget final : public ReportTarget {
  public:
    void AppendInfoLine(const std::string& line) override;
    void SetProgressRange(int32_t max) override;
    void SetProgressPos(int32_t pos) override;
    void SetBarColour(uint32_t colour) override;
    void EnableStart(bool enable) override;
    void ShowMessage(const MessageBoxRequest& request) override;

    // Runs hook with each line's text (stamp and CR LF removed) on the reporting thread,
    // after the line has been recorded. Set it before the worker starts.
    void SetLineHook(std::function<void(const std::string& text)> hook);
    // Runs hook with each Start state on the reporting thread, after it was recorded.
    void SetStartHook(std::function<void(bool enable)> hook);

    std::vector<std::string> RawLines() const;  // as the worker sent them
    std::vector<std::string> Texts() const;     // without stamp, " => " and CR LF
    bool HasText(const std::string& text) const;
    std::vector<BarReport> BarReports() const;
    std::vector<int32_t> Positions() const;    // every position, in order
    std::vector<uint32_t> BarColours() const;  // one entry per colour report
    std::vector<bool> StartStates() const;
    std::vector<MessageBoxRequest> Boxes() const;

    // The bar as the reports left it: range maximum and position.
    int32_t RangeMax() const;
    int32_t Position() const;

  private:
    template <typename T>
    std::vector<T> ValuesOf(BarReport::Kind kind) const;

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<BarReport> bar_;
    std::vector<bool> startStates_;
    std::vector<MessageBoxRequest> boxes_;
    std::function<void(const std::string&)> hook_;
    std::function<void(bool)> startHook_;
};

// Pauses take no time and are only counted. Readiness waits block for real, so an
// answer from a simulated board is never missed, and end as soon as bytes arrive;
// while SetSilent(true) holds, they return at once, so that a budget spent waiting for
// a board that will not answer runs out in milliseconds.
class SilenceSleeper final : public Sleeper {
  public:
    void SleepMs(int ms) override;
    int WaitLimitMs(int ms) override { return silent_.load() ? 0 : ms; }
    void SetSilent(bool silent) { silent_ = silent; }
    int64_t TotalMs() const { return total_.load(); }
    // How many pauses of exactly ms were asked for.
    int64_t PausesOf(int ms) const;

  private:
    std::atomic<bool> silent_{false};
    std::atomic<int64_t> total_{0};
    mutable std::mutex mutex_;
    std::map<int, int64_t> pauses_;
};

}  // namespace qxv::test
