#pragma once
// The record of a station: one row per board that has ended, appended to the record file
// as the board ends (see RecordFile).

#include <functional>
#include <string>

#include "session/board_record.h"
#include "session/station.h"

namespace qxv {

// The record of one board of a station after its end.
BoardRecord MakeBoardRecord(const StationBoard& board, const UpgradeJob& job,
                            const std::string& packageSha256, const std::string& toolVersion);

class RecordKeeper final : public StationObserver {
  public:
    // recordRefused: a board whose package was refused gets a row too (a production line
    // records every board; a run of one board that never ran records nothing).
    RecordKeeper(const std::string& path, const UpgradeJob& job, std::string packageSha256,
                 std::string toolVersion, bool recordRefused);

    // Told when a row could not be written, with the reason.
    std::function<void(const StationBoard& board, const std::string& error)> onError;
    // Some row could not be written.
    bool Failed() const { return failed_; }
    const std::string& Path() const { return file_.Path(); }

    void Ended(const StationBoard& board) override;

  private:
    RecordFile file_;
    const UpgradeJob& job_;
    std::string packageSha256_;
    std::string toolVersion_;
    bool recordRefused_;
    bool failed_ = false;
};

}  // namespace qxv
