/*
 * Stores what a worker reports, under one mutex, and hands copies to the test, so reading is
 * possible while the worker still runs. Lines and Start states are also passed to an optional hook
 * once they are recorded. The bar's range, position and colour share one ordered list, from which
 * the typed getters filter their kind. The sleeper at the end counts pauses instead of taking
 * them.
 */
#include "engines/recording_target.h"

#include <algorithm>

#include "support/log_reader.h"

namespace qxv::test {

void RecordingTarget::AppendInfoLine(const std::string& line) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        // The hook is copied under the lock and called after it is released. The mutex is not
        // recursive, so a hook that called Texts or HasText under the lock would deadlock.
        hook = hook_;
    }
    if (hook) {
        std::string text = WithoutStamp(line);
        // Only a complete CR LF pair at the end is cut; a lone LF stays in the text.
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
            text.resize(text.size() - 2);
        }
        hook(text);
    }
}

void RecordingTarget::SetProgressRange(int32_t max) {
    std::lock_guard<std::mutex> lock(mutex_);
    bar_.push_back({BarReport::Kind::kRange, max});
}

void RecordingTarget::SetProgressPos(int32_t pos) {
    std::lock_guard<std::mutex> lock(mutex_);
    bar_.push_back({BarReport::Kind::kPos, pos});
}

void RecordingTarget::SetBarColour(uint32_t colour) {
    std::lock_guard<std::mutex> lock(mutex_);
    bar_.push_back({BarReport::Kind::kColour, colour});
}

void RecordingTarget::EnableStart(bool enable) {
    std::function<void(bool)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        startStates_.push_back(enable);
        hook = startHook_;
    }
    if (hook) {
        hook(enable);
    }
}

void RecordingTarget::SetStartHook(std::function<void(bool enable)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    startHook_ = std::move(hook);
}

void RecordingTarget::ShowMessage(const MessageBoxRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back(request);
}

void RecordingTarget::SetLineHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<std::string> RecordingTarget::RawLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> RecordingTarget::Texts() const {
    std::vector<std::string> out;
    // RawLines takes the lock and returns a copy, so this method must not hold the mutex itself.
    for (const std::string& line : RawLines()) {
        std::string text = WithoutStamp(line);
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
            text.resize(text.size() - 2);
        }
        out.push_back(std::move(text));
    }
    return out;
}

bool RecordingTarget::HasText(const std::string& text) const {
    const auto texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::vector<BarReport> RecordingTarget::BarReports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bar_;
}

// Values are held as int64_t, wide enough for both a signed position and an unsigned 32-bit
// colour, so the cast back to the reported type loses nothing.
template <typename T>
std::vector<T> RecordingTarget::ValuesOf(BarReport::Kind kind) const {
    std::vector<T> out;
    for (const BarReport& r : BarReports()) {
        if (r.kind == kind) {
            out.push_back(static_cast<T>(r.value));
        }
    }
    return out;
}

std::vector<int32_t> RecordingTarget::Positions() const {
    return ValuesOf<int32_t>(BarReport::Kind::kPos);
}

std::vector<uint32_t> RecordingTarget::BarColours() const {
    return ValuesOf<uint32_t>(BarReport::Kind::kColour);
}

std::vector<bool> RecordingTarget::StartStates() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return startStates_;
}

std::vector<MessageBoxRequest> RecordingTarget::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

// The last range reported wins: after 50 and then 80 the result is 80.
int32_t RecordingTarget::RangeMax() const {
    const std::vector<int32_t> ranges = ValuesOf<int32_t>(BarReport::Kind::kRange);
    return ranges.empty() ? 100 : ranges.back();  // a fresh progress control's range: 100
}

int32_t RecordingTarget::Position() const {
    const std::vector<int32_t> positions = Positions();
    return positions.empty() ? 0 : positions.back();
}

// After pauses of 20, 20 and 5, TotalMs gives 45, PausesOf(20) gives 2 and PausesOf(10) gives 0.
// The total is atomic and is updated outside the lock, so a reader on another thread may briefly
// see it ahead of the counts.
void SilenceSleeper::SleepMs(int ms) {
    total_ += ms;
    std::lock_guard<std::mutex> lock(mutex_);
    ++pauses_[ms];
}

int64_t SilenceSleeper::PausesOf(int ms) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = pauses_.find(ms);
    return it == pauses_.end() ? 0 : it->second;
}

}  // namespace qxv::test
