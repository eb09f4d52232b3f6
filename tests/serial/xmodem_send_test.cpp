// The XMODEM-1K sender: scenarios against the simulated receiver, and the exact
// budgets against a scripted peer with an instant sleeper.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial_backend.h"
#include "serial/serial_driver.h"
#include "serial/xmodem.h"
#include "serial_test_support.h"
#include "sim/pty_port.h"
#include "sim/xmodem_receiver.h"
#include "xmodem_test_support.h"

namespace qxv {
namespace {

using test::BlocksFor;
using test::ConfigFor;
using test::Filled;
using test::ReferenceWire;
using test::TestImage;

// Runs XmodemSend over a pseudo-terminal and compares the bytes on the wire, the result and the
// counters with tables. The scenarios use a simulated receiver on a second thread, with real
// pauses that turn instant while that receiver is silent on purpose. The budget and statistics
// tests queue the answers beforehand and use an instant sleeper, so long time-outs cost no real
// time. In each of them a second thread reads the port while the sender runs and is joined before
// its data is checked.
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kCan = 0x18;
const std::vector<uint8_t> kThreeCan = {kCan, kCan, kCan};

// Everything still queued from the driver, once it has stopped writing.
void CollectRest(PtyPort& port, std::vector<uint8_t>& wire) {
    uint8_t buffer[4096];
    int n;
    // Ends at the first read that brings nothing, so it is meant for a sender that has already
    // returned.
    while ((n = port.Read(buffer, sizeof buffer, 100)) > 0) {
        wire.insert(wire.end(), buffer, buffer + n);
    }
}

// One transfer: the image, how the receiver misbehaves, and what must come of it. A null script
// leaves the receiver as the test sets it up.
struct Scenario {
    const char* name;
    size_t imageSize;
    bool crc;
    std::function<void(XmodemReceiverOptions&)> script;
    int32_t result;          // kWhole: every block sent and acknowledged
    std::vector<int> order;  // block indices as sent; empty with kWhole: 1..n once each
    // What follows the last frame: EOT after whole transfers, an ACK in answer to the receiver's
    // cancel, or three CAN when the sender gives up.
    std::vector<uint8_t> tail;
};

// A marker for the table, not the value XmodemSend returns; the test works that out from the
// number of blocks.
constexpr int32_t kWhole = 1;

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// Most rows send 3000 bytes, which makes three blocks, so trouble at block 2 has a good block on
// either side. Order lists sends, not blocks: {1, 2, 2, 3} means the second block went out twice.
const Scenario kScenarios[] = {
    {"empty image, CRC", 0, true, nullptr, kWhole, {}, {kEot}},
    {"1000 bytes, CRC", 1000, true, nullptr, kWhole, {}, {kEot}},
    {"1024 bytes, CRC", 1024, true, nullptr, kWhole, {}, {kEot}},
    {"300 KiB, CRC", 300 * 1024, true, nullptr, kWhole, {}, {kEot}},
    {"empty image, checksum", 0, false, nullptr, kWhole, {}, {kEot}},
    {"1000 bytes, checksum", 1000, false, nullptr, kWhole, {}, {kEot}},
    {"1024 bytes, checksum", 1024, false, nullptr, kWhole, {}, {kEot}},
    {"300 KiB, checksum", 300 * 1024, false, nullptr, kWhole, {}, {kEot}},
    {"C again after the first block",
     3000,
     true,
     [](XmodemReceiverOptions& o) { o.startAgainAfterFirst = true; },
     kWhole,
     {},
     {kEot}},
    {"U-Boot style: two ACKs for the EOT",
     3000,
     true,
     [](XmodemReceiverOptions& o) { o.eotAcks = 2; },
     kWhole,
     {},
     {kEot}},
    {"NAK of the second block",
     3000,
     true,
     [](XmodemReceiverOptions& o) { o.nakBlock = 2; },
     kWhole,
     {1, 2, 2, 3},
     {kEot}},
    {"three NAKs of the third block, checksum",
     3000,
     false,
     [](XmodemReceiverOptions& o) {
         o.nakBlock = 3;
         // Three refusals and the send that is finally accepted make four entries for block 3 in
         // the order.
         o.nakTimes = 3;
     },
     kWhole,
     {1, 2, 3, 3, 3, 3},
     {kEot}},
    {"ACK of the second block lost",
     3000,
     true,
     [](XmodemReceiverOptions& o) { o.dropAckBlock = 2; },
     kWhole,
     {1, 2, 2, 3},
     {kEot}},
    {"CAN then a time-out at the second block",
     3000,
     true,
     [](XmodemReceiverOptions& o) { o.loneCanAtBlock = 2; },
     kWhole,
     {1, 2, 2, 3},
     {kEot}},
    {"CAN CAN at the second block",
     3000,
     true,
     [](XmodemReceiverOptions& o) { o.cancelAtBlock = 2; },
     kXmodemCancelled,
     {1, 2},
     {kAck}},
    {"CAN CAN at the start",
     3000,
     true,
     [](XmodemReceiverOptions& o) { o.cancelAtStart = true; },
     kXmodemCancelled,
     {},
     {kAck}},
    {"silence",
     3000,
     true,
     [](XmodemReceiverOptions& o) { o.silent = true; },
     kXmodemNoStart,
     {},
     kThreeCan},
    {"second block never acknowledged",
     3000,
     true,
     [](XmodemReceiverOptions& o) { o.neverAckBlock = 2; },
     kXmodemNoAck,
     {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
     kThreeCan},
    {"EOT never acknowledged",
     3000,
     true,
     [](XmodemReceiverOptions& o) { o.ackEot = false; },
     kXmodemNoEotAck,
     {1, 2, 3},
     std::vector<uint8_t>(10, kEot)},
};

// The system's backend, telling the test about every write. A scripted silence ends when
// the sender sends a frame again: it has given up waiting. Ending it there, on the
// sender's thread, keeps the next answer wait on real time however late the receiver's
// thread gets to read the frame.
constexpr uint8_t kFrameStart = 0x02;  // STX: every frame of a 1K sender

// Passes each call to the system's backend and reports a write before handing it on, so the driver
// runs its real code while the test can react to frames.
class WatchedBackend final : public SerialBackend {
  public:
    using OnWrite = std::function<void(const uint8_t* bytes, uint32_t length)>;
    explicit WatchedBackend(OnWrite onWrite)
        : inner_(MakeSystemSerialBackend()), onWrite_(std::move(onWrite)) {}

    int32_t Open(const std::string& path, const SerialConfig& config,
                 std::string& systemError) override {
        return inner_->Open(path, config, systemError);
    }
    bool Close() override { return inner_->Close(); }
    bool IsOpen() const override { return inner_->IsOpen(); }
    int BytesWaiting() override { return inner_->BytesWaiting(); }
    int ReadQueued(uint8_t* buffer, uint32_t size) override {
        return inner_->ReadQueued(buffer, size);
    }
    bool WriteAll(const uint8_t* buffer, uint32_t length) override {
        // The callback comes first: the pauses are real again before the receiver can see the
        // frame.
        onWrite_(buffer, length);
        return inner_->WriteAll(buffer, length);
    }
    bool Drain() override { return inner_->Drain(); }
    bool SetBaudRate(uint32_t baudRate) override { return inner_->SetBaudRate(baudRate); }
    void Purge(int flags) override { inner_->Purge(flags); }
    bool WaitReadable(int ms) override { return inner_->WaitReadable(ms); }
    void RequestLowLatency() override { inner_->RequestLowLatency(); }
    void RestoreLowLatency() override { inner_->RestoreLowLatency(); }

  private:
    std::unique_ptr<SerialBackend> inner_;
    OnWrite onWrite_;
};

// Takes one row of the scenario table per test.
class XmodemScenarioTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(XmodemScenarioTest, PutsTheExactBytesOnTheWireAndReturnsTheResult) {
    const Scenario& s = GetParam();
    const std::vector<uint8_t> image = TestImage(s.imageSize);
    const int blocks = BlocksFor(image.size());

    auto port = PtyPort::Open();
    ASSERT_NE(port, nullptr);
    test::SwitchableSleeper sleeper;
    // Declared after the sleeper, so it is destroyed first and the sleeper outlives its
    // installation.
    ScopedSleeper scoped(sleeper);
    // Must be in place before the driver is created, because the driver gets its backend from the
    // factory.
    ScopedSerialBackendFactory watch([&sleeper] {
        return std::make_unique<WatchedBackend>([&sleeper](const uint8_t* bytes, uint32_t length) {
            // EOT and CAN do not start a frame, so they leave an instant silence instant. The
            // length is checked before the first byte is read.
            if (length > 0 && bytes[0] == kFrameStart) {
                sleeper.SetInstant(false);
            }
        });
    });
    SerialDriver driver(ConfigFor(port->DevicePath()));
    ASSERT_EQ(driver.Open(), 1);

    std::atomic<bool> stop{false};
    XmodemReceiverOptions options;
    options.crcMode = s.crc;
    options.stop = &stop;
    // Called by the receiver while the sender may be pausing on its own thread, which is why the
    // sleeper's switch is atomic.
    options.onSilence = [&](bool on) { sleeper.SetInstant(on); };
    std::mutex seenMutex;
    std::vector<std::pair<int, int32_t>> counterSeen;  // (new block, blockCount then)
    options.onBlock = [&](int index, const uint8_t*, size_t) {
        // The receiver's thread fills the list. The test reads it without the lock further down,
        // after the join.
        std::lock_guard<std::mutex> lock(seenMutex);
        counterSeen.emplace_back(index, driver.blockCount.load());
    };
    // Runs after the settings above, so a script has the last word on the options.
    if (s.script) {
        s.script(options);
    }

    XmodemReceiveResult received;
    std::thread receiver([&] { received = ReceiveXmodem(*port, options); });
    const int32_t result =
        driver.XmodemSend(nullptr, image.data(), static_cast<int32_t>(image.size()));
    // A receiver that is still waiting, as after a silence, needs this to end; without it the join
    // could hang.
    stop = true;
    receiver.join();
    std::vector<uint8_t> wire = received.wire;
    // The receiver may stop before it has read everything, so what is left on the port is added
    // behind what it saw.
    CollectRest(*port, wire);

    std::vector<int> order = s.order;
    // An empty order stands for 1, 2, ... up to the last block just when the transfer is whole. In
    // a failed row it means that no frame was sent, as with silence.
    if (order.empty() && s.result == kWhole) {
        for (int i = 1; i <= blocks; ++i) {
            order.push_back(i);
        }
    }
    const std::vector<uint8_t> expected = ReferenceWire(image, s.crc, order, s.tail);
    EXPECT_EQ(wire.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a failure does not print hundreds of kilobytes; the size
    // check above gives the first hint.
    EXPECT_TRUE(wire == expected) << "the bytes on the wire differ";

    for (const auto& [index, counter] : counterSeen) {
        // The sender cannot move on before the block is acknowledged, so the counter must equal
        // the number of the block being stored.
        EXPECT_EQ(counter, index) << "blockCount while block " << index << " is on the wire";
    }
    if (s.result == kWhole) {
        // The result counts whole blocks, padding included: 3000 bytes return 3 * 1024 = 3072, and
        // an empty image returns 1024.
        EXPECT_EQ(result, blocks * 1024);
        EXPECT_TRUE(received.ok) << received.error;
        EXPECT_EQ(received.blocks, blocks);
        EXPECT_TRUE(received.data == Filled(image));
        // The counter ends one past the last block: 4 after three blocks.
        EXPECT_EQ(driver.blockCount.load(), blocks + 1);
    } else {
        EXPECT_EQ(result, s.result);
        EXPECT_FALSE(received.ok);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, XmodemScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 // Test names in gtest may hold letters, digits and underscores
                                 // only, so "300 KiB, CRC" becomes "300_KiB__CRC". Row names must
                                 // still differ after this. The cast is needed because isalnum is
                                 // undefined for negative values.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// The peer's answers are queued before the transfer starts; with an instant sleeper
// the sleeps the sender asks for show exactly how each budget was counted.
struct BudgetRow {
    const char* name;
    std::vector<uint8_t> answers;
    bool crc;
    int32_t result;
    // The total of all pauses asked for, which is exact because no real time enters into it.
    int64_t sleptMs;
    std::vector<int> order;  // frames of a 0-byte image (block 1) as sent
    std::vector<uint8_t> tail;
};

void PrintTo(const BudgetRow& row, std::ostream* os) {
    *os << row.name;
}

class XmodemBudgetTest : public ::testing::TestWithParam<BudgetRow> {};

// The sender works through a fixed list of answers, and the slept total then tells how many polls
// found nothing: one more or one fewer shifts it by 5 ms.
TEST_P(XmodemBudgetTest, CountsFivePerEmptyPoll) {
    const BudgetRow& row = GetParam();
    auto port = PtyPort::Open();
    ASSERT_NE(port, nullptr);
    SerialDriver driver(ConfigFor(port->DevicePath()));
    ASSERT_EQ(driver.Open(), 1);
    if (!row.answers.empty()) {
        ASSERT_TRUE(port->Write(row.answers.data(), row.answers.size()));
        // Instant polls use up a budget in almost no real time, so an answer still on its way
        // could come too late to count.
        ASSERT_TRUE(driver.WaitReadable(5000));
    }

    std::atomic<bool> done{false};
    std::vector<uint8_t> wire;
    // Keeps the line moving: a block that is never acknowledged goes out 25 times at 1029 bytes,
    // over 25 KB, and a full terminal would hold the sender up.
    std::thread reader([&] {
        uint8_t buffer[4096];
        for (;;) {
            // Read before the port is polled. Checked afterwards, it could turn true between an
            // empty read and the check, and the last bytes would be lost.
            const bool finished = done.load();
            int n = port->Read(buffer, sizeof buffer, 20);
            if (n > 0) {
                wire.insert(wire.end(), buffer, buffer + n);
            } else if (finished) {
                return;
            }
        }
    });
    InstantSleeper instant;
    int32_t result;
    {
        // Covers just the transfer, so the total holds nothing but the sender's own pauses.
        ScopedSleeper scoped(instant);
        // With size 0 the image pointer may be null; one block made of padding alone is still
        // sent.
        result = driver.XmodemSend(nullptr, nullptr, 0);
    }
    done = true;
    reader.join();

    EXPECT_EQ(result, row.result);
    EXPECT_EQ(instant.TotalMs(), row.sleptMs);
    EXPECT_TRUE(wire == ReferenceWire({}, row.crc, row.order, row.tail))
        << "wire holds " << wire.size() << " bytes";
}

// A 0-byte image has one block, so 25 sends are block 1 repeated 25 times.
const std::vector<int> k25Sends(25, 1);

// A wait for the start lasts 2000 ms, for a block's answer 1000 ms and for the EOT's answer 2000
// ms, with 5 ms for the drain added at the end. An unusable byte spends a start wait without
// taking time: three of them leave 13 of 16, so 13 * 2000 + 5 = 26005 ms. A lone CAN costs 1000 ms
// while a second one is awaited. In the last row no poll is empty, which leaves just the 5 ms, and
// the final NAK draws the second EOT.
INSTANTIATE_TEST_SUITE_P(
    Budgets, XmodemBudgetTest,
    ::testing::Values(
        // 16 waits of 400 empty polls, then the drain's pause.
        BudgetRow{"silence", {}, true, kXmodemNoStart, 16 * 2000 + 5, {}, kThreeCan},
        BudgetRow{"CAN then a time-out is one spent wait",
                  {kCan},
                  true,
                  kXmodemNoStart,
                  1000 + 15 * 2000 + 5,
                  {},
                  kThreeCan},
        BudgetRow{"CAN then another byte is one spent wait",
                  {kCan, 'x'},
                  true,
                  kXmodemNoStart,
                  15 * 2000 + 5,
                  {},
                  kThreeCan},
        BudgetRow{"noise spends waits",
                  {'x', kAck, 'y'},
                  true,
                  kXmodemNoStart,
                  13 * 2000 + 5,
                  {},
                  kThreeCan},
        BudgetRow{"CAN CAN at the start", {kCan, kCan}, true, kXmodemCancelled, 5, {}, {kAck}},
        BudgetRow{"block never acknowledged",
                  {'C'},
                  true,
                  kXmodemNoAck,
                  25 * 1000 + 5,
                  k25Sends,
                  kThreeCan},
        BudgetRow{"C then a time-out is one send",
                  {'C', 'C', 'C'},
                  true,
                  kXmodemNoAck,
                  25 * 1000 + 5,
                  k25Sends,
                  kThreeCan},
        BudgetRow{"CAN then a time-out is one send",
                  {kNak, kCan},
                  false,
                  kXmodemNoAck,
                  25 * 1000 + 5,
                  k25Sends,
                  kThreeCan},
        BudgetRow{"EOT never acknowledged",
                  {'C', kAck},
                  true,
                  kXmodemNoEotAck,
                  10 * 2000 + 5,
                  {1},
                  std::vector<uint8_t>(10, kEot)},
        BudgetRow{"NAK, C and noise resend at once",
                  {'C', kNak, 'C', 'C', 'z', kAck, kNak, kAck},
                  true,
                  1024,
                  5,
                  {1, 1, 1},
                  {kEot, kEot}}),
    [](const ::testing::TestParamInfo<BudgetRow>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

// The figures a transfer keeps for its owner: blocks sent again and answers that did not
// come, per transfer, and added to the owner's running counters. Answers are queued
// before a 0-byte image (one block, then EOT) is sent with an instant sleeper.
struct StatsRow {
    const char* name;
    std::vector<uint8_t> answers;
    int32_t result;
    // In the rows the values stand in the order bytes acknowledged, blocks sent again, answers
    // that did not come.
    XmodemTransferStats stats;
};

void PrintTo(const StatsRow& row, std::ostream* os) {
    *os << row.name;
}

class XmodemStatsTest : public ::testing::TestWithParam<StatsRow> {};

// The same transfer is counted twice, in the driver's own figures, which start from zero, and in
// the owner's counters, which go on from what they held.
TEST_P(XmodemStatsTest, CountsResentBlocksAndAnswerTimeouts) {
    const StatsRow& row = GetParam();
    auto port = PtyPort::Open();
    ASSERT_NE(port, nullptr);
    SerialDriver driver(ConfigFor(port->DevicePath()));
    ASSERT_EQ(driver.Open(), 1);
    // What earlier transfers of the run left in the owner's counters.
    XmodemCounters counters;
    // The counters start from values other than zero, so a transfer that overwrote them instead of
    // adding to them would be caught: 5120 must become 6144 after one block.
    counters.bytesAcked = 5 * 1024;
    counters.blocksResent = 7;
    counters.answerTimeouts = 3;
    driver.SetXmodemCounters(&counters);
    if (!row.answers.empty()) {
        ASSERT_TRUE(port->Write(row.answers.data(), row.answers.size()));
        ASSERT_TRUE(driver.WaitReadable(5000));
    }
    std::atomic<bool> done{false};
    std::thread drain([&] {
        uint8_t buffer[4096];
        // The bytes are thrown away, since only the counts matter here. The loop goes on until the
        // sender is done and a read brings nothing.
        while (port->Read(buffer, sizeof buffer, 20) > 0 || !done.load()) {
        }
    });
    InstantSleeper instant;
    int32_t result;
    {
        ScopedSleeper scoped(instant);
        result = driver.XmodemSend(nullptr, nullptr, 0);
    }
    done = true;
    drain.join();

    EXPECT_EQ(result, row.result);
    const XmodemTransferStats& got = driver.LastXmodemStats();
    EXPECT_EQ(got.bytesAcked, row.stats.bytesAcked);
    EXPECT_EQ(got.blocksResent, row.stats.blocksResent);
    EXPECT_EQ(got.answerTimeouts, row.stats.answerTimeouts);
    EXPECT_EQ(counters.bytesAcked.load(), 5 * 1024 + row.stats.bytesAcked);
    EXPECT_EQ(counters.blocksResent.load(), 7 + row.stats.blocksResent);
    EXPECT_EQ(counters.answerTimeouts.load(), 3 + row.stats.answerTimeouts);
}

// Of 25 sends the first is no repeat, which gives 24 blocks resent against 25 answers missed. A
// repeated EOT is not a block, so the last row has ten time-outs and no resends. Waiting for the
// start counts as neither.
INSTANTIATE_TEST_SUITE_P(
    Stats, XmodemStatsTest,
    ::testing::Values(
        StatsRow{"clean transfer", {'C', kAck, kAck}, 1024, {1024, 0, 0}},
        StatsRow{"NAK, C and noise resend without a time-out",
                 {'C', kNak, 'C', 'C', 'z', kAck, kNak, kAck},
                 1024,
                 {1024, 2, 0}},
        StatsRow{"start waits are no answers", {}, kXmodemNoStart, {0, 0, 0}},
        StatsRow{"block never acknowledged", {'C'}, kXmodemNoAck, {0, 24, 25}},
        StatsRow{
            "a lone CAN, then nothing, is a time-out", {kNak, kCan}, kXmodemNoAck, {0, 24, 25}},
        StatsRow{"EOT never acknowledged", {'C', kAck}, kXmodemNoEotAck, {1024, 0, 10}}),
    [](const ::testing::TestParamInfo<StatsRow>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

// Covers the flag raised in mid-transfer and the flag already up when a transfer begins. The
// second part reuses the driver with the flag still set.
TEST(XmodemStop, RaisedFlagCancelsAtTheNextPoll) {
    auto port = PtyPort::Open();
    ASSERT_NE(port, nullptr);
    SerialDriver driver(ConfigFor(port->DevicePath()));
    ASSERT_EQ(driver.Open(), 1);
    std::atomic<bool> stopSender{false};
    // The driver is given the flag's address, so one flag serves both transfers below.
    driver.SetStopFlag(&stopSender);

    // Raised by the board while it stores the third block.
    std::atomic<bool> stopReceiver{false};
    XmodemReceiverOptions options;
    options.stop = &stopReceiver;
    options.onBlock = [&](int index, const uint8_t*, size_t) {
        if (index == 3) {
            // Set on the receiver's thread, while the sender still waits for the answer to this
            // block.
            stopSender = true;
        }
    };
    XmodemReceiveResult received;
    std::thread receiver([&] { received = ReceiveXmodem(*port, options); });
    // Twenty blocks leave plenty to send after the third, so the transfer cannot end before the
    // flag is noticed.
    const std::vector<uint8_t> image = TestImage(20 * 1024);
    const int32_t result =
        driver.XmodemSend(nullptr, image.data(), static_cast<int32_t>(image.size()));
    receiver.join();  // it ends on the sender's cancel
    EXPECT_EQ(result, kXmodemStopped);
    EXPECT_FALSE(received.ok);
    EXPECT_GE(received.blocks, 3);
    ASSERT_GE(received.wire.size(), 2u);
    // The receiver stops at the second CAN, so its record ends with two and the third stays on the
    // port.
    EXPECT_EQ(received.wire[received.wire.size() - 1], kCan);
    EXPECT_EQ(received.wire[received.wire.size() - 2], kCan);

    // Raised before the start: nothing but the three CAN goes out.
    std::vector<uint8_t> wire;
    CollectRest(*port, wire);  // the third CAN of the first transfer
    EXPECT_TRUE(wire == std::vector<uint8_t>{kCan});
    // Emptied so that the second transfer is judged by its own bytes.
    wire.clear();
    // No receiver runs here, and none is needed: the sender returns without waiting for a start
    // byte.
    EXPECT_EQ(driver.XmodemSend(nullptr, image.data(), 10), kXmodemStopped);
    CollectRest(*port, wire);
    EXPECT_TRUE(wire == kThreeCan);
}

}  // namespace
}  // namespace qxv
