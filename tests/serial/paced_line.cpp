/*
 * Makes a pseudo-terminal behave like a line with a real baud rate, for tests where timing
 * matters. Written bytes are held with the time their last bit would have crossed, and go to the
 * system backend once that time has passed. There is no timer thread: due bytes move on when the
 * driver makes another call, such as a poll, a drain or a wait. The calls are also logged with the
 * bytes still held, so a test can see what was unsent.
 */
#include "paced_line.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

namespace qxv::test {

namespace {
using Clock = std::chrono::steady_clock;

struct Chunk {
    std::vector<uint8_t> bytes;
    Clock::time_point leaves;  // when its last bit has crossed the line
};
}  // namespace

class PacedLine::Backend final : public SerialBackend {
  public:
    // Keeps a reference to the record, which therefore has to outlive the backend.
    explicit Backend(LineRecord& record) : record_(record), inner_(MakeSystemSerialBackend()) {}

    ~Backend() override { Close(); }

    int32_t Open(const std::string& path, const SerialConfig& config, std::string& err) override {
        record_.Add(LineEvent(LineCall::kOpen, config.baudRate));
        const int32_t result = inner_->Open(path, config, err);
        if (result == kSerialOk) {
            baudRate_ = config.baudRate;
            lineFree_ = Clock::now();
        }
        return result;
    }
    bool Close() override {
        if (!inner_->IsOpen()) {
            return false;
        }
        // Logged before the wait, so the record shows what was still unsent when the driver asked
        // to close.
        record_.Add(LineEvent(LineCall::kClose, 0, {}, Unsent()));
        // As a tty does, closing lets the queued bytes go first.
        WaitUntil(lineFree_);
        ForwardDue();
        return inner_->Close();
    }
    bool IsOpen() const override { return inner_->IsOpen(); }
    int BytesWaiting() override {
        ForwardDue();
        record_.Add(LineEvent(LineCall::kPoll, 0, {}, Unsent()));
        return inner_->BytesWaiting();
    }
    int ReadQueued(uint8_t* buffer, uint32_t size) override {
        const int n = inner_->ReadQueued(buffer, size);
        // Logged after the read, since the bytes are known only then; a negative result is
        // recorded as no bytes.
        record_.Add(LineEvent(LineCall::kRead, 0, {buffer, buffer + std::max(n, 0)}, Unsent()));
        return n;
    }
    bool WriteAll(const uint8_t* buffer, uint32_t length) override {
        ForwardDue();
        // The unsent count is taken before this write is queued, so it covers earlier writes
        // alone.
        record_.Add(LineEvent(LineCall::kWrite, 0, {buffer, buffer + length}, Unsent()));
        if (failed_) {
            return false;
        }
        // A byte takes ten bit times: 1029 bytes at 9600 baud need about 1.072 seconds. A write
        // made while the line is busy starts when the earlier one ends. The lower bound of 1
        // avoids dividing by zero before a rate is set.
        const auto start = std::max(Clock::now(), lineFree_);
        lineFree_ = start + std::chrono::nanoseconds(int64_t{length} * 10'000'000'000LL /
                                                     std::max<uint32_t>(baudRate_, 1));
        pending_.push_back({{buffer, buffer + length}, lineFree_});
        return true;
    }
    bool Drain() override {
        record_.Add(LineEvent(LineCall::kDrain, 0, {}, Unsent()));
        WaitUntil(lineFree_);
        ForwardDue();
        // A failure to pass bytes on is noticed late, in ForwardDue, so it is reported here and by
        // later writes.
        return !failed_ && inner_->Drain();
    }
    bool SetBaudRate(uint32_t baudRate) override {
        ForwardDue();
        // Bytes still pending would really leave at the new rate; the record shows them.
        record_.Add(LineEvent(LineCall::kSetBaud, baudRate, {}, Unsent()));
        if (!inner_->SetBaudRate(baudRate)) {
            return false;
        }
        baudRate_ = baudRate;
        return true;
    }
    void Purge(int flags) override {
        ForwardDue();
        record_.Add(LineEvent(LineCall::kPurge, static_cast<uint32_t>(flags), {}, Unsent()));
        if ((flags & kPurgeTxClear) != 0) {
            pending_.clear();
            // The dropped bytes no longer occupy the line, so the next write may start at once.
            lineFree_ = Clock::now();
        }
        inner_->Purge(flags);
    }
    bool WaitReadable(int ms) override {
        record_.Add(LineEvent(LineCall::kWaitReadable, static_cast<uint32_t>(ms), {}, Unsent()));
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
        for (;;) {
            ForwardDue();
            const auto now = Clock::now();
            if (now >= deadline) {
                return inner_->WaitReadable(0);
            }
            auto until = deadline;
            if (!pending_.empty()) {
                // Wakes when the oldest chunk is due, because the peer can't answer a frame before
                // it has been handed over.
                until = std::min(until, pending_.front().leaves);
            }
            // Rounded up: a remainder under a millisecond would otherwise become a wait of 0 and
            // the loop would spin until the chunk is due.
            const auto slice = std::chrono::ceil<std::chrono::milliseconds>(until - now);
            if (inner_->WaitReadable(static_cast<int>(slice.count()))) {
                return true;
            }
            // Nothing was held, so that wait ran to the deadline. Otherwise the loop goes round to
            // forward the chunk and wait again.
            if (pending_.empty()) {
                return false;
            }
        }
    }
    void RequestLowLatency() override {
        record_.Add(LineEvent(LineCall::kLowLatencyOn));
        inner_->RequestLowLatency();
    }
    void RestoreLowLatency() override {
        record_.Add(LineEvent(LineCall::kLowLatencyRestore));
        inner_->RestoreLowLatency();
    }

  private:
    size_t Unsent() const {
        size_t n = 0;
        for (const Chunk& c : pending_) {
            n += c.bytes.size();
        }
        return n;
    }

    static void WaitUntil(Clock::time_point t) { std::this_thread::sleep_until(t); }

    // Hands what has crossed the line by now to the pseudo-terminal.
    void ForwardDue() {
        const auto now = Clock::now();
        // Chunks are queued with rising times, so looking at the front is enough. A chunk moves as
        // a whole, when its last byte is due.
        while (!pending_.empty() && pending_.front().leaves <= now) {
            const Chunk& c = pending_.front();
            if (!inner_->WriteAll(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) {
                failed_ = true;
            }
            pending_.pop_front();
        }
    }

    LineRecord& record_;
    std::unique_ptr<SerialBackend> inner_;
    std::deque<Chunk> pending_;
    Clock::time_point lineFree_ = Clock::now();
    uint32_t baudRate_ = 0;
    bool failed_ = false;
};

SerialBackendFactory PacedLine::Factory() {
    // The factory captures this object, which has to live as long as the factory and the backends
    // made by it.
    return [this] { return std::make_unique<Backend>(record_); };
}

}  // namespace qxv::test
