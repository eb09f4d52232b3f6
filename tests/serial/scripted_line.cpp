/*
 * Plays a serial port in memory, with no device and no passing of time. Written bytes gather as
 * unsent until a drain moves them to the wire and hands them to the peer, whose answer becomes the
 * input that later reads take. An exchange therefore needs a drain between the write and the read.
 * Nearly each backend call is recorded with the number of bytes still unsent, and one mutex in the
 * line guards all of this state.
 */
#include "scripted_line.h"

#include <algorithm>

namespace qxv::test {

// Holds nothing but a reference to the line, so backends made from one line share its input, its
// record and its open flag, and the line must outlive them.
class ScriptedLine::Backend final : public SerialBackend {
  public:
    explicit Backend(ScriptedLine& line) : l_(line) {}

    int32_t Open(const std::string&, const SerialConfig& config, std::string& err) override {
        std::lock_guard<std::mutex> lock(l_.mutex_);
        l_.record_.Add(LineEvent(LineCall::kOpen, config.baudRate));
        l_.open_ = true;
        err.clear();
        return kSerialOk;
    }
    bool Close() override {
        std::lock_guard<std::mutex> lock(l_.mutex_);
        l_.record_.Add(LineEvent(LineCall::kClose, 0, {}, l_.unsent_.size()));
        l_.open_ = false;
        return true;
    }
    bool IsOpen() const override {
        std::lock_guard<std::mutex> lock(l_.mutex_);
        return l_.open_;
    }
    int BytesWaiting() override {
        std::lock_guard<std::mutex> lock(l_.mutex_);
        l_.record_.Add(LineEvent(LineCall::kPoll, 0, {}, l_.unsent_.size()));
        return static_cast<int>(l_.input_.size());
    }
    int ReadQueued(uint8_t* buffer, uint32_t size) override {
        std::lock_guard<std::mutex> lock(l_.mutex_);
        // Takes what is there without waiting: 16 asked with 5 queued gives 5, and an empty queue
        // gives 0, which is recorded too.
        const size_t n = std::min<size_t>(size, l_.input_.size());
        std::copy_n(l_.input_.begin(), n, buffer);
        l_.input_.erase(l_.input_.begin(), l_.input_.begin() + static_cast<long>(n));
        l_.record_.Add(LineEvent(LineCall::kRead, 0, {buffer, buffer + n}, l_.unsent_.size()));
        return static_cast<int>(n);
    }
    bool WriteAll(const uint8_t* buffer, uint32_t length) override {
        std::lock_guard<std::mutex> lock(l_.mutex_);
        // Recorded before the bytes are added, so the count covers earlier writes only: after a
        // write of 3, a write of 5 is recorded with 3 unsent.
        l_.record_.Add(
            LineEvent(LineCall::kWrite, 0, {buffer, buffer + length}, l_.unsent_.size()));
        l_.unsent_.insert(l_.unsent_.end(), buffer, buffer + length);
        return true;
    }
    bool Drain() override {
        std::lock_guard<std::mutex> lock(l_.mutex_);
        l_.record_.Add(LineEvent(LineCall::kDrain, 0, {}, l_.unsent_.size()));
        const std::vector<uint8_t> arrived = std::move(l_.unsent_);
        // A moved-from vector has no promised content, so it is emptied explicitly.
        l_.unsent_.clear();
        l_.wire_.insert(l_.wire_.end(), arrived.begin(), arrived.end());
        if (l_.peer_ && !arrived.empty()) {
            // The peer gets everything since the last drain as one block, writes of 3 and 5 as 8
            // bytes. It runs with the mutex held, so it must not call Feed or Wire.
            const std::vector<uint8_t> answer = l_.peer_(arrived);
            l_.input_.insert(l_.input_.end(), answer.begin(), answer.end());
        }
        return true;
    }
    bool SetBaudRate(uint32_t baudRate) override {
        std::lock_guard<std::mutex> lock(l_.mutex_);
        l_.record_.Add(LineEvent(LineCall::kSetBaud, baudRate, {}, l_.unsent_.size()));
        return true;
    }
    void Purge(int flags) override {
        std::lock_guard<std::mutex> lock(l_.mutex_);
        l_.record_.Add(
            LineEvent(LineCall::kPurge, static_cast<uint32_t>(flags), {}, l_.unsent_.size()));
        if ((flags & kPurgeRxClear) != 0) {
            l_.input_.clear();
        }
        // Bytes dropped here never reach the wire or the peer.
        if ((flags & kPurgeTxClear) != 0) {
            l_.unsent_.clear();
        }
    }
    bool WaitReadable(int ms) override {
        std::lock_guard<std::mutex> lock(l_.mutex_);
        l_.record_.Add(
            LineEvent(LineCall::kWaitReadable, static_cast<uint32_t>(ms), {}, l_.unsent_.size()));
        // Answers at once whatever ms is; the time asked for is only recorded.
        return !l_.input_.empty();
    }
    void RequestLowLatency() override {
        std::lock_guard<std::mutex> lock(l_.mutex_);
        l_.record_.Add(LineEvent(LineCall::kLowLatencyOn));
    }
    void RestoreLowLatency() override {
        std::lock_guard<std::mutex> lock(l_.mutex_);
        l_.record_.Add(LineEvent(LineCall::kLowLatencyRestore));
    }

  private:
    ScriptedLine& l_;
};

ScriptedLine::ScriptedLine(Peer peer) : peer_(std::move(peer)) {}

// Queues input behind what is already there, without a write or the peer.
void ScriptedLine::Feed(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> ScriptedLine::Wire() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return wire_;
}

SerialBackendFactory ScriptedLine::Factory() {
    // Captures the line by pointer, so the line must also outlive the factory.
    return [this] { return std::make_unique<Backend>(*this); };
}

}  // namespace qxv::test
