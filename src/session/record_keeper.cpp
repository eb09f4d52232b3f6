/*
 * Flattens the state of a board that has ended into one record and appends it to the record file.
 * Ended drives this: it filters out refused boards if so configured, has MakeBoardRecord build the
 * row and hands that to the file. A failed append is remembered and reported, and later boards are
 * still tried.
 */
#include "session/record_keeper.h"

#include "core/file_path.h"
#include "session/verdict_words.h"

namespace qxv {

// board.target must be set, since its label is read without a check.
BoardRecord MakeBoardRecord(const StationBoard& board, const UpgradeJob& job,
                            const std::string& packageSha256, const std::string& toolVersion) {
    const BoardResult& r = board.result;
    BoardRecord record;
    record.start = r.begin;
    record.end = r.end;
    record.target = board.target->label;
    // Only the file name is recorded: "fw/a.bin" gives "a.bin".
    record.package = PathToUtf8(PathFromUtf8(job.packagePath).filename());
    record.packageSha256 = packageSha256;
    record.product = r.product.productName;
    record.family = FamilyName(r.product);
    record.toolVersion = toolVersion;
    record.durationSeconds = board.seconds;
    record.bytesSent = r.outcome.bytesSent;
    record.blocksResent = r.outcome.blocksResent;
    record.timeouts = r.outcome.answerTimeouts;
    record.verdict = VerdictName(r.outcome.verdict, board.started);
    record.failingLine = r.outcome.failingLine;
    record.runLog = r.logFile;
    record.signature = r.signature;
    record.explanation = r.explanation.english;
    return record;
}

// job is held by reference and read at every row, so it must outlive the keeper.
RecordKeeper::RecordKeeper(const std::string& path, const UpgradeJob& job,
                           std::string packageSha256, std::string toolVersion, bool recordRefused)
    : file_(path),
      job_(job),
      packageSha256_(std::move(packageSha256)),
      toolVersion_(std::move(toolVersion)),
      recordRefused_(recordRefused) {}

void RecordKeeper::Ended(const StationBoard& board) {
    if (board.result.refused && !recordRefused_) {
        return;
    }
    std::string error;
    if (!file_.Append(MakeBoardRecord(board, job_, packageSha256_, toolVersion_), &error)) {
        // Stays set even if later rows succeed.
        failed_ = true;
        // The callback is optional, and calling an empty std::function would throw.
        if (onError) {
            onError(board, error);
        }
    }
}

}  // namespace qxv
