/*
 * Turns what happens to each board into JSON objects, one per line, on a shared output stream.
 * EventWriter builds each object from a common head and passes it to Write, whose lock keeps
 * events from different threads apart. StationEvents receives the station's callbacks, keeps a
 * little state per slot and decides which of them become events. Its Started must come before a
 * board's Progress, which is dropped until then, and Ended readies the slot for its next board and
 * stores the counts that Waiting adds up.
 */
#include "cli/event_writer.h"

#include <chrono>

#include "session/board_record.h"
#include "session/iso_time.h"
#include "session/json_text.h"
#include "session/slot_waiter.h"
#include "session/verdict_words.h"

namespace qxv::cli {

namespace {

// The gap is kept for each board on its own: at 100 ms one board gives at most about ten progress
// events a second, and four boards together about forty.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

JsonLine Event(const char* name, const std::string& target) {
    JsonLine line;
    line.Add("v", 1)
        .Add("event", name)
        .Add("time", IsoTime(std::chrono::system_clock::now()))
        .Add("target", target);
    return line;
}

}  // namespace

void EventWriter::Start(const std::string& target, const std::string& package,
                        const std::string& product, const std::string& family,
                        const std::string& link, const SignatureCheck& signature) {
    Write(Event("start", target)
              .Add("package", package)
              .Add("product", product)
              .Add("family", family)
              .Add("link", link)
              .AddRaw("signature", SignatureJson(signature))
              .Text());
}

void EventWriter::Line(const std::string& target, const ShownLine& shown) {
    // The run log's text, whatever the display language; its key when it is one of the
    // catalogue's, so that a script can word it in its own language.
    JsonLine line = Event("line", target)
                        .Add("stamp", shown.stamp)
                        .Add("text", WithoutOuterBreaks(shown.said.chinese));
    if (shown.said.id != TextId::kNone) {
        line.Add("id", TextKey(shown.said.id));
    }
    // The key is left out for ordinary lines, so a reader must take its absence as false.
    if (shown.logOnly) {
        line.AddRaw("log_only", "true");
    }
    Write(line.Text());
}

void EventWriter::Progress(const std::string& target, const BoardRow& f) {
    JsonLine line = Event("progress", target);
    line.Add("bytes_done", f.bytesDone);
    // A total of 0 means not yet known. The keys are still written, as null, so every progress
    // event has the same set of keys and nothing is divided by zero.
    if (f.bytesTotal > 0) {
        // Only the percentage is capped: 1050 bytes done of 1000 gives percent 100, while
        // bytes_done still says 1050.
        const int64_t done = f.bytesDone < f.bytesTotal ? f.bytesDone : f.bytesTotal;
        line.Add("bytes_total", f.bytesTotal).Add("percent", 100.0 * done / f.bytesTotal, 1);
    } else {
        line.AddNull("bytes_total").AddNull("percent");
    }
    if (f.rate > 0) {
        line.Add("rate", f.rate, 0);
    } else {
        line.AddNull("rate");
    }
    // Zero is a real value here, and only a negative one stands for unknown; the rate above
    // differs, where 0 already means unknown.
    if (f.secondsLeft >= 0) {
        line.Add("seconds_left", f.secondsLeft, 1);
    } else {
        line.AddNull("seconds_left");
    }
    Write(line.Text());
}

void EventWriter::End(const std::string& target, const std::string& verdict,
                      const RunOutcome& outcome, double durationSeconds, const std::string& runLog,
                      const std::string& explanation) {
    JsonLine line = Event("end", target);
    line.Add("verdict", verdict)
        .Add("failed_step",
             outcome.failedStep == RunStep::kNone ? "" : RunStepName(outcome.failedStep))
        .Add("failing_line", WithoutOuterBreaks(outcome.failingLine))
        .Add("duration_s", durationSeconds, 3)
        .Add("bytes_sent", outcome.bytesSent)
        .AddBool("bytes_confirmed", outcome.bytesConfirmed)
        .Add("retries", outcome.blocksResent)
        .Add("timeouts", outcome.answerTimeouts)
        .Add("run_log", runLog)
        .Add("explanation", explanation);
    Write(line.Text());
}

void EventWriter::Wait(const std::string& target, SlotWait waiting, int done, int failed,
                       int stationDone, int stationFailed) {
    Write(Event("wait", target)
              .Add("waiting", SlotWaitWord(waiting))
              .Add("boards_done", done)
              .Add("boards_failed", failed)
              .Add("station_done", stationDone)
              .Add("station_failed", stationFailed)
              .Text());
}

void EventWriter::Write(const std::string& text) {
    // Text, line break and flush share one lock, so no other thread's event can land between them.
    // The flush lets a reader on a pipe see each event at once, without waiting for the buffer to
    // fill.
    std::lock_guard<std::mutex> lock(mutex_);
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

StationEvents::StationEvents(EventWriter& writer, std::string packagePath, size_t boards)
    : writer_(writer), packagePath_(std::move(packagePath)), boards_(boards) {}

void StationEvents::Started(const StationBoard& board, const ProductInfo& product,
                            const SignatureCheck& signature) {
    writer_.Start(board.target->label, packagePath_, product.productName, FamilyName(product),
                  LinkWord(board.target->link), signature);
    // Set only after the start event is written, so that no progress event of this board can
    // precede it.
    boards_[board.index].started = true;
}

void StationEvents::Line(const StationBoard& board, const ShownLine& line) {
    writer_.Line(board.target->label, line);
}

void StationEvents::Progress(const StationBoard& board, const BoardSample& sample) {
    Board& b = boards_[board.index];
    const auto now = std::chrono::steady_clock::now();
    const bool changed = sample.bytesDone != b.lastBytes && sample.bytesDone > 0;
    // A sample held back by the interval does not touch lastBytes. With 4096 written at 0 ms and
    // 8192 seen at 60 ms, nothing goes out, but a call at 120 ms still finds 8192 changed and
    // writes it.
    if (!b.started || !changed || now - b.last < kProgressInterval) {
        return;
    }
    b.last = now;
    b.lastBytes = sample.bytesDone;
    writer_.Progress(board.target->label, board.row);
}

void StationEvents::Ended(const StationBoard& board) {
    const BoardResult& r = board.result;
    writer_.End(board.target->label, VerdictName(r.outcome.verdict, board.started), r.outcome,
                board.seconds, r.logFile, r.explanation.english);
    // In continuous mode the slot's next board starts afresh.
    Board& b = boards_[board.index];
    b.started = false;
    // No count equals -1, so the next board's first bytes count as a change even when they match
    // the last figure of the board before.
    b.lastBytes = -1;
    // Copies of the slot's running counts, assigned and not added, since board.done and
    // board.failed already cover its earlier boards.
    b.done = board.done;
    b.failed = board.failed;
}

void StationEvents::Waiting(const StationBoard& board) {
    if (board.waiting == SlotWait::kNone) {
        return;  // the next board's start, or the end, follows
    }
    // Station totals are summed over the slots as each stood at its last Ended: slots with 3 done,
    // 1 failed and 2 done, 0 failed give 5 and 1.
    int done = 0;
    int failed = 0;
    for (const Board& b : boards_) {
        done += b.done;
        failed += b.failed;
    }
    writer_.Wait(board.target->label, board.waiting, board.done, board.failed, done, failed);
}

}  // namespace qxv::cli
