#pragma once
// The tool's own words about a station's boards on standard error: what a board's run
// has to tell (a refused package, the power cycle to do now, ...), the message boxes an
// engine asks for, why a run failed and what to try, and the stop under way.

#include <functional>
#include <string>

#include "session/station.h"

namespace qxv::cli {

// "package refused: REASON" in the notes' language (the reason is the trusted keys'
// English sentence).
std::string PackageRefusedNote(const std::string& reason);

class ToolNotes final : public StationObserver {
  public:
    // alone: a run of one board (the lines are not prefixed, boxes are shown);
    // note: writes one line of the tool's own to standard error; explain: say why a run
    // failed once it has ended (false: a verdict line says it later).
    ToolNotes(bool alone, std::function<void(const std::string& text)> note, bool explain = true);

    void Notice(const StationBoard& board, const BoardNotice& notice) override;
    void Message(const StationBoard& board, const MessageBoxRequest& request) override;
    void RunEnded(const StationBoard& board, const RunOutcome& outcome, Said& explanation,
                  RunLog& log) override;
    void Stopping() override;

    // A line about board (prefixed with its target when several boards run).
    void Note(const StationBoard& board, const std::string& text) const;

  private:
    Said ExplainSerialFailure(const StationBoard& board, const RunOutcome& outcome,
                              RunLog& log) const;

    bool alone_;
    std::function<void(const std::string&)> note_;
    bool explain_;
};

}  // namespace qxv::cli
