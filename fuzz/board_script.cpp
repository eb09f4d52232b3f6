/*
 * Plays a byte script as the receiving side of a serial link. The constructor cuts the script into
 * views, WaitReadable moves it on through Speak, and ReadQueued drains what Speak put in waiting_.
 * A backend keeps only its own open flag; position, pending bytes and loss live in BoardScript, so
 * a reopened line continues where the script stood. The script's bytes are not copied and must
 * outlive the object.
 */
#include "board_script.h"

#include <algorithm>
#include <cstring>

namespace qxv::fuzz {

class BoardScript::Backend final : public SerialBackend {
  public:
    explicit Backend(BoardScript& script) : s_(script) {}

    int32_t Open(const std::string&, const SerialConfig&, std::string& systemError) override {
        systemError.clear();
        open_ = true;
        return kSerialOk;
    }
    bool Close() override {
        open_ = false;
        return !s_.Lost();
    }
    bool IsOpen() const override { return open_; }
    int BytesWaiting() override { return s_.Lost() ? -1 : static_cast<int>(s_.waiting_.size()); }
    int ReadQueued(uint8_t* buffer, uint32_t size) override {
        if (s_.Lost()) {
            return -1;
        }
        const size_t n = std::min<size_t>(size, s_.waiting_.size());
        if (n > 0) {
            std::memcpy(buffer, s_.waiting_.data(), n);
        }
        s_.waiting_ = s_.waiting_.subspan(n);
        return static_cast<int>(n);
    }
    bool WriteAll(const uint8_t*, uint32_t) override { return !s_.Lost(); }
    bool Drain() override { return !s_.Lost(); }
    bool SetBaudRate(uint32_t) override { return !s_.Lost(); }
    void Purge(int flags) override {
        if ((flags & kPurgeRxClear) != 0) {
            s_.waiting_ = {};
        }
    }
    bool WaitReadable(int) override {
        s_.Speak();
        // A lost line counts as readable, so the caller goes on to read and gets -1.
        return s_.Lost() || !s_.waiting_.empty();
    }
    void RequestLowLatency() override {}
    void RestoreLowLatency() override {}

  private:
    BoardScript& s_;
    bool open_ = false;
};

BoardScript::BoardScript(std::span<const uint8_t> script, ScriptEnd end,
                         std::function<void()> onStop)
    : end_(end), onStop_(std::move(onStop)) {
    size_t start = 0;
    // Going one past the end closes the last piece: 41 1E 1E 42 gives 41, an empty piece and 42.
    for (size_t i = 0; i <= script.size(); ++i) {
        if (i == script.size() || script[i] == kUtteranceEnd) {
            utterances_.push_back(script.subspan(start, i - start));
            start = i + 1;
        }
    }
}

SerialBackendFactory BoardScript::Factory() {
    return [this] { return std::make_unique<Backend>(*this); };
}

void BoardScript::Speak() {
    if (!waiting_.empty() || lost_) {
        return;
    }
    if (next_ < utterances_.size()) {
        waiting_ = utterances_[next_++];
        return;
    }
    if (end_ == ScriptEnd::kDeviceLost) {
        lost_ = true;
    } else if (!stopAsked_) {
        // Set before the call, so a callback that leads back here cannot ask twice.
        stopAsked_ = true;
        if (onStop_) {
            onStop_();
        }
    }
}

}  // namespace qxv::fuzz
