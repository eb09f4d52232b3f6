/*
 * Plays the receiving end of one XMODEM transfer, with faults on request. ReceiveXmodem builds a
 * Session and calls Run, which asks for the start, reads a first byte with Get and, for a frame,
 * the rest with GetExact, then checks and answers it. Both readers append what they read to the
 * result's wire record, while only accepted blocks reach its data. The counters expected and
 * accepted move only when a block is stored, so a scripted refusal simply meets the same block
 * again.
 */
#include "sim/xmodem_receiver.h"

#include <algorithm>
#include <chrono>

namespace qxv {

namespace {

constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kCrcRequest = 'C';

// Negative, so neither can be mistaken for a byte value from 0 to 255.
constexpr int kTimedOut = -1;
constexpr int kEnded = -2;  // link closed or stop raised
constexpr int kSliceMs = 50;
constexpr int kFrameBodyMs = 1000;

// Bit by bit on purpose: this side must not share the sender's table.
uint16_t Crc16Xmodem(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint16_t>(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // The top bit leaves the register before the polynomial goes in: a lone byte 0x01
            // starts as 0x0100, reaches 0x8000 after seven shifts and ends as 0x1021.
            crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                      : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

// Steady clock, so a change of the system time cannot stretch or cut short a deadline.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class Session {
  public:
    Session(PtyPort& port, const XmodemReceiverOptions& options) : port_(port), o_(options) {}

    XmodemReceiveResult Run();

  private:
    bool Stopped() const { return o_.stop != nullptr && o_.stop->load(); }

    // One byte within timeoutMs, or kTimedOut / kEnded.
    int Get(int timeoutMs) {
        const int64_t deadline = NowMs() + timeoutMs;
        for (;;) {
            if (Stopped()) {
                ended_ = "stopped";
                return kEnded;
            }
            const int64_t left = deadline - NowMs();
            uint8_t byte = 0;
            // Once the deadline has passed this reads with a wait of 0, so a byte already there
            // still wins over the time-out.
            int n = port_.Read(&byte, 1, static_cast<int>(std::clamp<int64_t>(left, 0, kSliceMs)));
            if (n < 0) {
                ended_ = "the link closed";
                return kEnded;
            }
            if (n == 1) {
                r_.wire.push_back(byte);
                return byte;
            }
            if (left <= 0) {
                return kTimedOut;
            }
        }
    }

    bool GetExact(uint8_t* buffer, size_t size, int timeoutMs) {
        const int64_t deadline = NowMs() + timeoutMs;
        size_t got = 0;
        while (got < size) {
            if (Stopped()) {
                return false;
            }
            const int64_t left = deadline - NowMs();
            int n = port_.Read(buffer + got, size - got,
                               static_cast<int>(std::clamp<int64_t>(left, 0, kSliceMs)));
            if (n < 0) {
                return false;
            }
            r_.wire.insert(r_.wire.end(), buffer + got, buffer + got + n);
            got += static_cast<size_t>(n);
            // The deadline counts only when a read brings nothing; a frame still flowing in may
            // run past it.
            if (n == 0 && left <= 0) {
                return false;
            }
        }
        return true;
    }

    void Send(uint8_t byte) { port_.Write(&byte, 1); }

    void Silence(bool on) {
        if (on != silent_) {
            silent_ = on;
            if (o_.onSilence) {
                o_.onSilence(on);
            }
        }
    }

    size_t FrameBodySize(int first) const {
        // The first byte is already read; number, complement, data and check remain. An STX frame
        // in CRC mode leaves 2 + 1024 + 2 = 1028 bytes.
        return 2 + (first == kStx ? 1024 : 128) + (o_.crcMode ? 2 : 1);
    }

    bool FrameIsSound(const uint8_t* body, size_t dataSize) const {
        // The cast drops the high bits that ~ gains from promotion to int: number 0x01 must come
        // with 0xFE.
        if (body[0] != static_cast<uint8_t>(~body[1])) {
            return false;
        }
        const uint8_t* data = body + 2;
        if (o_.crcMode) {
            const uint16_t crc = Crc16Xmodem(data, dataSize);
            return body[2 + dataSize] == (crc >> 8) && body[3 + dataSize] == (crc & 0xFF);
        }
        uint8_t sum = 0;
        for (size_t i = 0; i < dataSize; ++i) {
            sum = static_cast<uint8_t>(sum + data[i]);
        }
        return body[2 + dataSize] == sum;
    }

    XmodemReceiveResult Fail(std::string error) {
        r_.ok = false;
        r_.error = std::move(error);
        // Moves the result out, with the blocks and wire bytes gathered so far, so the session is
        // spent afterwards.
        return std::move(r_);
    }

    XmodemReceiveResult Cancel(std::string error) {
        // Two in a row: Run and ListenOnly do not take a single CAN for a cancel either.
        Send(kCan);
        Send(kCan);
        return Fail(std::move(error));
    }

    // Answers nothing any more; keeps reading (so the wire record is complete) until the
    // sender cancels, goes quiet, the link closes or the owner stops.
    XmodemReceiveResult ListenOnly(std::string error) {
        Silence(true);
        for (;;) {
            int b = Get(o_.frameTimeoutMs);
            if (b == kTimedOut || b == kEnded) {
                return Fail(std::move(error));
            }
            if (b == kStx || b == kSoh) {
                // Frames are read whole so that two 0x18 bytes inside the data are not taken for a
                // cancel.
                std::vector<uint8_t> body(FrameBodySize(b));
                GetExact(body.data(), body.size(), kFrameBodyMs);
            } else if (b == kCan && Get(kFrameBodyMs) == kCan) {
                return Fail(error + "; the sender cancelled");
            }
        }
    }

    PtyPort& port_;
    // Held by reference, so the caller's options must outlive the session.
    const XmodemReceiverOptions& o_;
    XmodemReceiveResult r_;
    std::string ended_;
    bool silent_ = false;
};

XmodemReceiveResult Session::Run() {
    if (o_.silent) {
        return ListenOnly("silent receiver");
    }
    if (o_.cancelAtStart) {
        return Cancel("cancelled at the start");
    }
    const uint8_t startRequest = o_.crcMode ? kCrcRequest : kNak;
    Send(startRequest);
    const int64_t startedAt = NowMs();
    bool started = false;
    uint8_t expected = 1;
    int accepted = 0;
    int tries = 0;
    int naksSent = 0;
    bool ackDropped = false;
    bool loneCanSent = false;

    for (;;) {
        const int b = Get(started ? o_.frameTimeoutMs : o_.startRepeatMs);
        if (b == kEnded) {
            return Fail(ended_);
        }
        if (b == kTimedOut) {
            if (!started) {
                // Checked only when a wait runs out: with the defaults, on a quiet line, at the
                // latest after the twentieth wait of 3000 ms.
                if (NowMs() - startedAt >= o_.startTimeoutMs) {
                    return Fail("no block came");
                }
                Send(startRequest);
                continue;
            }
            // Shared by time-outs and bad frames until a block is stored. With maxRetries 20,
            // twenty resend requests go out and the next failure cancels.
            if (++tries > o_.maxRetries) {
                return Cancel("the sender went quiet");
            }
            Send(o_.resendByte);
            continue;
        }
        if (b == kEot) {
            if (!o_.ackEot) {
                return ListenOnly("EOT left unanswered");
            }
            for (int i = 0; i < o_.eotAcks; ++i) {
                Send(kAck);
            }
            r_.ok = true;
            return std::move(r_);
        }
        if (b == kCan) {
            const int next = Get(kFrameBodyMs);
            if (next == kCan) {
                return Fail("the sender cancelled");
            }
            continue;
        }
        if (b != kStx && b != kSoh) {
            continue;  // line noise between frames
        }

        // A frame ends any scripted silence: the sender has given up waiting.
        Silence(false);
        const size_t dataSize = b == kStx ? 1024 : 128;
        std::vector<uint8_t> body(FrameBodySize(b));
        if (!GetExact(body.data(), body.size(), kFrameBodyMs) ||
            !FrameIsSound(body.data(), dataSize)) {
            // GetExact gives false for a stop as well, which must not count as a bad frame.
            if (Stopped()) {
                return Fail("stopped");
            }
            if (++tries > o_.maxRetries) {
                return Cancel("too many bad frames");
            }
            // Clears what is left of the damaged frame, whose data bytes could otherwise pass for
            // the start of a new one.
            port_.DiscardInput();
            Send(o_.resendByte);
            continue;
        }
        const uint8_t number = body[0];
        // Numbers wrap from 255 to 0, so with expected at 0 the repeat is 255. Without the
        // accepted test, a block 0 at the very start would be acknowledged as a repeat.
        if (accepted > 0 && number == static_cast<uint8_t>(expected - 1)) {
            Send(kAck);  // the sender missed our ACK and sent the block again
            continue;
        }
        if (number != expected) {
            return Cancel("block " + std::to_string(number) + " came where " +
                          std::to_string(expected) + " was expected");
        }
        started = true;
        const int index = accepted + 1;
        if (index == o_.cancelAtBlock) {
            return Cancel("cancelled at block " + std::to_string(index));
        }
        if (index == o_.neverAckBlock) {
            return ListenOnly("block " + std::to_string(index) + " left unanswered");
        }
        if (index == o_.loneCanAtBlock && !loneCanSent) {
            // accepted stays as it is, so the resent block has the same index; the flag lets it
            // through the second time.
            loneCanSent = true;
            Send(kCan);
            Silence(true);
            continue;
        }
        // With nakBlock 3 and nakTimes 2, the third block is refused twice and stored on its third
        // arrival.
        if (index == o_.nakBlock && naksSent < o_.nakTimes) {
            ++naksSent;
            Send(o_.resendByte);
            continue;
        }

        const uint8_t* data = body.data() + 2;
        if (o_.onBlock) {
            o_.onBlock(index, data, dataSize);
        }
        r_.data.insert(r_.data.end(), data, data + dataSize);
        r_.blocks = index;
        accepted = index;
        ++expected;
        tries = 0;
        if (index == o_.dropAckBlock && !ackDropped) {
            // Stored and counted already, so the resend meets the repeat test above and gets its
            // ACK without being stored twice.
            ackDropped = true;
            Silence(true);
            continue;
        }
        if (index == 1 && o_.startAgainAfterFirst) {
            Send(kCrcRequest);
        }
        Send(kAck);
    }
}

}  // namespace

XmodemReceiveResult ReceiveXmodem(PtyPort& port, const XmodemReceiverOptions& options) {
    Session session(port, options);
    return session.Run();
}

}  // namespace qxv
