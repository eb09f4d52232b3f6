#pragma once
// Newline-delimited JSON events on standard output, one object per line, for machines
// that follow an upgrade: start, line, progress and end of each board (see
// docs/json-events.md). Safe to call from any thread; each event is written whole.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engines/run_outcome.h"
#include "package/package_signature.h"
#include "session/board_row.h"
#include "session/station.h"

namespace qxv::cli {

class EventWriter {
  public:
    explicit EventWriter(std::FILE* out) : out_(out) {}

    void Start(const std::string& target, const std::string& package, const std::string& product,
               const std::string& family, const std::string& link, const SignatureCheck& signature);
    // A line the board's engine showed: its own time stamp and its text without the
    // line breaks at either end.
    void Line(const std::string& target, const ShownLine& shownLine);
    // bytesDone, bytesTotal, rate and secondsLeft of figures.
    void Progress(const std::string& target, const BoardRow& figures);
    // explanation: why the run did not succeed and what to try (empty after success).
    void End(const std::string& target, const std::string& verdict, const RunOutcome& outcome,
             double durationSeconds, const std::string& runLog, const std::string& explanation);

    // Continuous mode: what a slot waits for (SlotWaitWord), its boards and the
    // station's so far.
    void Wait(const std::string& target, SlotWait waiting, int done, int failed, int stationDone,
              int stationFailed);

  private:
    void Write(const std::string& text);

    std::mutex mutex_;
    std::FILE* out_;
};

// A station's boards as events: start, every line, progress when bytes moved (at most
// one per board and tick; none before the first byte), end.
class StationEvents final : public StationObserver {
  public:
    StationEvents(EventWriter& writer, std::string packagePath, size_t boards);

    void Started(const StationBoard& board, const ProductInfo& product,
                 const SignatureCheck& signature) override;
    void Line(const StationBoard& board, const ShownLine& line) override;
    void Progress(const StationBoard& board, const BoardSample& sample) override;
    void Ended(const StationBoard& board) override;
    void Waiting(const StationBoard& board) override;

  private:
    struct Board {
        int done = 0;  // the station's thread's
        int failed = 0;
        std::atomic<bool> started{false};
        std::chrono::steady_clock::time_point last{};
        int64_t lastBytes = -1;
    };
    EventWriter& writer_;
    std::string packagePath_;
    std::vector<Board> boards_;
};

}  // namespace qxv::cli
