#include "engines/recording_target.h"

#include <algorithm>

#include "support/log_reader.h"

namespace qxv::test {

void RecordingTarget::AppendInfoLine(const std::string& line) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        hook = hook_;
    }
    if (hook) {
        std::string text = WithoutStamp(line);
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
            text.resize(text.size() - 2);
        }
        hook(text);
    }
}

intptr_t RecordingTarget::SendProgressMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.push_back({message, wParam, lParam});
    return 0;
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

std::vector<ProgressMessage> RecordingTarget::ProgressMessages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

std::vector<uint32_t> RecordingTarget::BarColours() const {
    std::vector<uint32_t> out;
    for (const ProgressMessage& m : ProgressMessages()) {
        if (m.message == kPbmSetBarColor) {
            out.push_back(static_cast<uint32_t>(m.lParam));
        }
    }
    return out;
}

std::vector<bool> RecordingTarget::StartStates() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return startStates_;
}

std::vector<MessageBoxRequest> RecordingTarget::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

int32_t RecordingTarget::RangeMax() const {
    int32_t max = 100;  // a fresh progress control's range
    for (const ProgressMessage& m : ProgressMessages()) {
        if (m.message == kPbmSetRange) {
            max = static_cast<int32_t>((static_cast<uintptr_t>(m.lParam) >> 16) & 0xFFFF);
        } else if (m.message == kPbmSetRange32) {
            max = static_cast<int32_t>(m.lParam);
        }
    }
    return max;
}

int32_t RecordingTarget::Position() const {
    int32_t pos = 0;
    for (const ProgressMessage& m : ProgressMessages()) {
        if (m.message == kPbmSetPos) {
            pos = static_cast<int32_t>(m.wParam);
        }
    }
    return pos;
}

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
