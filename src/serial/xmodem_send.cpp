#include <algorithm>
#include <array>
#include <cstring>

#include "core/sleeper.h"
#include "serial/serial_driver.h"
#include "serial/xmodem.h"

namespace qxv {

namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kCrcRequest = 'C';
constexpr uint8_t kEndOfData = 0x1A;

constexpr int kPollMs = 5;
constexpr int kStartWaits = 16;
constexpr int kStartBudgetMs = 2000;
constexpr int kReplyBudgetMs = 1000;
constexpr int kBlockSends = 25;
constexpr int kEotSends = 10;
constexpr int kEotBudgetMs = 2000;

constexpr int kTimedOut = -1;
constexpr int kStopRaised = -2;

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                      : static_cast<uint16_t>(crc << 1);
        }
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

class XmodemSender {
  public:
    explicit XmodemSender(SerialDriver& driver) : d_(driver), counters_(driver.Counters()) {}

    int32_t Send(const uint8_t* data, int32_t size);
    const XmodemTransferStats& Stats() const { return stats_; }

  private:
    // The three phases. Each returns 0 to go on, or the transfer's result.
    int32_t AwaitStart();
    int32_t SendBlocks(const uint8_t* data, int32_t size);
    int32_t EndTransfer();

    // One byte from the receiver, polling with kPollMs pauses that each take kPollMs
    // from the budget; kTimedOut when it is spent, kStopRaised when the owner stops us.
    // The pauses of one wait run to deadlines (SleepRun), so a spent budget of 1000 takes
    // about 1 s. With the real sleeper the pauses up to the next input are one wait on
    // the port (SerialDriver::AwaitInput, at most 50 ms of the budget at a time), so an
    // acknowledgement that comes three pauses after its block costs one wake-up, not
    // three, and a stop is seen within 50 ms; a test's sleeper still sees every pause.
    int WaitByte(int budgetMs) {
        SleepRun pauses;
        for (;;) {
            if (d_.StopRequested()) {
                return kStopRaised;
            }
            uint8_t byte = 0;
            if (d_.Read(&byte, 1) == 1) {
                return byte;
            }
            bool input = false;
            const int left = (budgetMs + kPollMs - 1) / kPollMs;
            budgetMs -= kPollMs * d_.AwaitInput(pauses, kPollMs, left, &input);
            if (budgetMs <= 0) {
                return kTimedOut;
            }
        }
    }

    // Reads and discards what the receiver sent, then pauses once.
    void DiscardInput() {
        uint8_t sink[256];
        while (d_.Read(sink, sizeof sink) > 0) {
        }
        CurrentSleeper().SleepMs(kPollMs);
    }

    // One control byte, gone from the device before any answer is awaited.
    void Put(uint8_t byte) {
        if (d_.Write(&byte, 1) == 0) {
            throw QX_Exception("Driver", "Xmodem: write_uart Error!", __LINE__);
        }
    }

    int32_t GiveUp(int32_t result) {
        Put(kCan);
        Put(kCan);
        Put(kCan);
        DiscardInput();
        return result;
    }

    // After a first CAN: a second one within the reply budget is the receiver's cancel.
    // *timedOut tells that nothing at all came after the first CAN.
    int32_t CheckCancel(bool* timedOut = nullptr) {
        const int next = WaitByte(kReplyBudgetMs);
        if (timedOut != nullptr) {
            *timedOut = next == kTimedOut;
        }
        if (next == kStopRaised) {
            return GiveUp(kXmodemStopped);
        }
        if (next == kCan) {
            Put(kAck);
            DiscardInput();
            return kXmodemCancelled;
        }
        return 0;
    }

    // Counting only: what the transfer went through, for its owner's record.
    void CountAcked() {
        stats_.bytesAcked += 1024;
        if (counters_ != nullptr) {
            counters_->bytesAcked += 1024;
        }
    }
    void CountResent() {
        ++stats_.blocksResent;
        if (counters_ != nullptr) {
            ++counters_->blocksResent;
        }
    }
    void CountTimeout() {
        ++stats_.answerTimeouts;
        if (counters_ != nullptr) {
            ++counters_->answerTimeouts;
        }
    }

    SerialDriver& d_;
    XmodemCounters* counters_;
    XmodemTransferStats stats_;
    bool crcMode_ = false;
    int64_t sent_ = 0;  // bytes in acknowledged blocks
};

int32_t XmodemSender::Send(const uint8_t* data, int32_t size) {
    d_.blockCount = 0;
    sent_ = 0;
    if (int32_t r = AwaitStart(); r != 0) {
        return r;
    }
    if (int32_t r = SendBlocks(data, size); r != 0) {
        return r;
    }
    return EndTransfer();
}

// Up to kStartWaits waits for "C" (CRC mode) or NAK (checksum mode).
int32_t XmodemSender::AwaitStart() {
    for (int wait = 0; wait < kStartWaits; ++wait) {
        const int b = WaitByte(kStartBudgetMs);
        if (b == kStopRaised) {
            return GiveUp(kXmodemStopped);
        }
        if (b == kCrcRequest || b == kNak) {
            crcMode_ = b == kCrcRequest;
            return 0;
        }
        if (b == kCan) {
            if (int32_t r = CheckCancel(); r != 0) {
                return r;
            }
        }
    }
    return GiveUp(kXmodemNoStart);
}

// Every block until the one after the image's last byte has been acknowledged.
int32_t XmodemSender::SendBlocks(const uint8_t* data, int32_t size) {
    // Two frames: the next one is built while the current one is on the wire. The
    // answer budget starts only once the frame has left the device: at 9600 a frame
    // takes longer than the whole budget.
    std::array<uint8_t, kXmodemCrcFrameSize> frames[2];
    int current = 0;
    bool nextReady = false;
    size_t frameSize = 0;
    uint8_t number = 1;
    for (;;) {
        ++d_.blockCount;
        if (size - sent_ < 0) {
            return 0;
        }
        if (!nextReady) {
            frameSize =
                BuildXmodemFrame(frames[current].data(), crcMode_, number, data, size, sent_);
        }
        nextReady = false;

        bool acked = false;
        for (int sends = 0; sends < kBlockSends && !acked; ++sends) {
            if (sends > 0) {
                CountResent();
            }
            if (!d_.QueueBytes(frames[current].data(), static_cast<uint32_t>(frameSize))) {
                throw QX_Exception("Driver", "Xmodem: write_uart_buf Error!", __LINE__);
            }
            if (!nextReady && size - (sent_ + 1024) >= 0) {
                BuildXmodemFrame(frames[1 - current].data(), crcMode_,
                                 static_cast<uint8_t>(number + 1), data, size, sent_ + 1024);
                nextReady = true;
            }
            if (!d_.DrainOutput()) {
                throw QX_Exception("Driver", "Xmodem: write_uart_buf Error!", __LINE__);
            }
            int b = WaitByte(kReplyBudgetMs);
            while (b == kCrcRequest) {
                b = WaitByte(kReplyBudgetMs);
            }
            if (b == kStopRaised) {
                return GiveUp(kXmodemStopped);
            }
            if (b == kAck) {
                acked = true;
            } else if (b == kTimedOut) {
                CountTimeout();
            } else if (b == kCan) {
                bool timedOut = false;
                if (int32_t r = CheckCancel(&timedOut); r != 0) {
                    return r;
                }
                if (timedOut) {
                    CountTimeout();
                }
            }
        }
        if (!acked) {
            return GiveUp(kXmodemNoAck);
        }
        ++number;
        sent_ += 1024;
        CountAcked();
        current = 1 - current;
    }
}

// EOT until it is acknowledged, at most kEotSends times; then the sent count.
int32_t XmodemSender::EndTransfer() {
    int last = kTimedOut;
    for (int i = 0; i < kEotSends; ++i) {
        Put(kEot);
        last = WaitByte(kEotBudgetMs);
        if (last == kStopRaised) {
            return GiveUp(kXmodemStopped);
        }
        if (last == kAck) {
            break;
        }
        if (last == kTimedOut) {
            CountTimeout();
        }
    }
    DiscardInput();
    return last == kAck ? static_cast<int32_t>(sent_) : kXmodemNoEotAck;
}

}  // namespace

uint16_t Crc16Xmodem(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
    }
    return crc;
}

size_t BuildXmodemFrame(uint8_t* frame, bool crcMode, uint8_t number, const uint8_t* image,
                        int64_t imageSize, int64_t offset) {
    frame[0] = kStx;
    frame[1] = number;
    frame[2] = static_cast<uint8_t>(~number);
    uint8_t* field = frame + 3;
    std::memset(field, 0, kXmodemDataSize);
    const int64_t k = std::min<int64_t>(imageSize - offset, kXmodemDataSize);
    if (k > 0) {
        std::memcpy(field, image + offset, static_cast<size_t>(k));
    }
    if (k < static_cast<int64_t>(kXmodemDataSize)) {
        field[k > 0 ? k : 0] = kEndOfData;
    }
    if (crcMode) {
        const uint16_t crc = Crc16Xmodem(field, kXmodemDataSize);
        frame[3 + kXmodemDataSize] = static_cast<uint8_t>(crc >> 8);
        frame[4 + kXmodemDataSize] = static_cast<uint8_t>(crc & 0xFF);
        return kXmodemCrcFrameSize;
    }
    uint8_t sum = 0;
    for (size_t i = 0; i < kXmodemDataSize; ++i) {
        sum = static_cast<uint8_t>(sum + field[i]);
    }
    frame[3 + kXmodemDataSize] = sum;
    return kXmodemSumFrameSize;
}

int32_t SerialDriver::XmodemSend(void* reserved, const uint8_t* data, int32_t size) {
    (void)reserved;
    XmodemSender sender(*this);
    lastXmodem_ = {};
    try {
        const int32_t result = sender.Send(data, size);
        lastXmodem_ = sender.Stats();
        return result;
    } catch (...) {
        lastXmodem_ = sender.Stats();
        throw;
    }
}

}  // namespace qxv
