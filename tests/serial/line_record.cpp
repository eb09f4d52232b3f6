/*
 * Keeps the log of calls that a test's serial backend received, so tests can check their order
 * afterwards. Events enter through Add, which folds repeated waiting into one entry. Readers get
 * copies taken under the mutex, so one thread can add while another looks; the list of calls and
 * the text for failure messages are both built from such a copy.
 */
#include "line_record.h"

namespace qxv::test {

const char* NameOf(LineCall call) {
    switch (call) {
        case LineCall::kOpen:
            return "open";
        case LineCall::kLowLatencyOn:
            return "lowlatency";
        case LineCall::kWrite:
            return "write";
        case LineCall::kDrain:
            return "drain";
        case LineCall::kSetBaud:
            return "setbaud";
        case LineCall::kPurge:
            return "purge";
        case LineCall::kPoll:
            return "poll";
        case LineCall::kRead:
            return "read";
        case LineCall::kWaitReadable:
            return "wait";
        case LineCall::kLowLatencyRestore:
            return "restore";
        case LineCall::kClose:
            return "close";
    }
    // Reached by a value outside the enumeration; the switch covers all named calls.
    return "?";
}

void LineRecord::Add(LineEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Polls repeat for as long as the driver waits, so equal neighbours share one entry. A change
    // in the timeout or in the unsent count starts a new one, which keeps such a change visible.
    const bool repeatable = event.call == LineCall::kPoll || event.call == LineCall::kWaitReadable;
    if (repeatable && !events_.empty()) {
        LineEvent& last = events_.back();
        if (last.call == event.call && last.value == event.value && last.unsent == event.unsent) {
            ++last.times;
            return;
        }
    }
    events_.push_back(std::move(event));
}

std::vector<LineEvent> LineRecord::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<LineCall> LineRecord::Calls() const {
    std::vector<LineCall> calls;
    // Events() takes the lock itself, so this method must not hold it: std::mutex can't be locked
    // twice by one thread.
    for (const LineEvent& e : Events()) {
        calls.push_back(e.call);
    }
    return calls;
}

std::string LineRecord::Describe() const {
    std::string out;
    for (const LineEvent& e : Events()) {
        if (!out.empty()) {
            out += ' ';
        }
        out += NameOf(e.call);
        if (e.call == LineCall::kWrite || e.call == LineCall::kRead) {
            out += '(';
            out += std::to_string(e.bytes.size());
            out += ')';
        } else if (e.call == LineCall::kSetBaud || e.call == LineCall::kOpen) {
            out += '(';
            out += std::to_string(e.value);
            out += ')';
        }
        if (e.unsent > 0) {
            out += "[unsent ";
            out += std::to_string(e.unsent);
            out += ']';
        }
        if (e.times > 1) {
            out += '*';
            out += std::to_string(e.times);
        }
    }
    return out;
}

void LineRecord::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

}  // namespace qxv::test
