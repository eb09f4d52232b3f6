// The order of what the driver does on a line, pinned with a scripted in-memory device
// (a pseudo-terminal cannot show it: draining one returns at once). Bytes reach the
// scripted peer only when the driver drains them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/sleeper.h"
#include "serial/scripted_line.h"
#include "serial/serial_backend.h"
#include "serial/serial_driver.h"
#include "serial_test_support.h"
#include "xmodem_test_support.h"

namespace qxv {
namespace {

using test::ConfigFor;
using test::LineCall;
using test::LineEvent;
using test::ScriptedLine;
using Bytes = std::vector<uint8_t>;

// XMODEM control bytes: end of transmission, acknowledge, negative acknowledge and cancel.
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kCan = 0x18;

Bytes B(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The calls after the first `skip` ones.
std::vector<LineCall> CallsFrom(const ScriptedLine& line, size_t skip) {
    std::vector<LineCall> calls = line.Record().Calls();
    // Capping the count keeps the erase inside the vector; skipping more calls than there are
    // leaves an empty list.
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(std::min(skip, calls.size())));
    return calls;
}

TEST(DrainedWrites, WriteReturnsOnlyAfterItsBytesLeft) {
    ScriptedLine line;
    // Declared after the line and before the driver, so destruction runs driver, factory, line,
    // and the driver's backend is gone before the record it writes to.
    ScopedSerialBackendFactory use(line.Factory());
    SerialDriver driver(ConfigFor("ttyScripted"));
    ASSERT_EQ(driver.Open(), 1);
    // Remembers how many events opening took, so that the comparison below sees just the calls of
    // the write.
    const size_t opened = line.Record().Events().size();

    const Bytes word = B("qxcmd_d1_enter\r\n");
    ASSERT_NE(driver.Write(word.data(), static_cast<uint32_t>(word.size())), 0);
    EXPECT_EQ(CallsFrom(line, opened), (std::vector<LineCall>{LineCall::kWrite, LineCall::kDrain}));
    EXPECT_EQ(line.Wire(), word);

    // The halves: queued bytes have not left until the drain.
    ASSERT_TRUE(driver.QueueBytes(word.data(), 4));
    // The word is 16 bytes: four queued ones leave the wire at 16, and the drain brings it to 20.
    EXPECT_EQ(line.Wire().size(), word.size());
    ASSERT_TRUE(driver.DrainOutput());
    EXPECT_EQ(line.Wire().size(), word.size() + 4);

    driver.Close();
    // A closed driver refuses all three ways of sending, each reporting it by its return value.
    EXPECT_FALSE(driver.QueueBytes(word.data(), 4));
    EXPECT_FALSE(driver.DrainOutput());
    EXPECT_EQ(driver.Write(word.data(), 4), 0);
}

// The slave engine's restart: purges, the restart words, then the download rate.
struct RateRow {
    const char* name;
    bool drainWords;  // Write (drained) or only queued
};

// GoogleTest finds this by argument lookup and prints the row's name in failures instead of its
// raw bytes.
void PrintTo(const RateRow& row, std::ostream* os) {
    *os << row.name;
}

class RateChangeTest : public ::testing::TestWithParam<RateRow> {};

// In the "written" row each word is drained by Write itself. In the "queued" row nothing drains
// the words, so the rate change has to do it; otherwise they would leave at 921600 for a peer
// still listening at 115200.
TEST_P(RateChangeTest, ComesAfterEveryWordHasLeft) {
    ScriptedLine line;
    ScopedSerialBackendFactory use(line.Factory());
    SerialDriver driver(ConfigFor("ttyScripted", 115200));
    ASSERT_EQ(driver.Open(), 1);
    driver.IoControl(kIoPurge, kPurgeRxClear);
    driver.IoControl(kIoPurge, kPurgeTxClear);
    const std::vector<std::string> words = {"unlogall\r\n", "reset\r\n", "reset\r\n", "reset\r\n"};
    std::string all;
    for (const std::string& w : words) {
        const Bytes bytes = B(w);
        if (GetParam().drainWords) {
            ASSERT_NE(driver.Write(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
        } else {
            ASSERT_TRUE(driver.QueueBytes(bytes.data(), static_cast<uint32_t>(bytes.size())));
        }
        all += w;
    }
    ASSERT_EQ(driver.IoControl(kIoSetBaud, 921600), 0);
    // The events are copied after this query, so the check that the rate change comes last also
    // shows that asking for the rate makes no call on the line.
    EXPECT_EQ(driver.IoControl(kIoGetBaud, 0), 921600);

    const std::vector<LineEvent> events = line.Record().Events();
    ASSERT_FALSE(events.empty());
    const LineEvent& last = events.back();
    EXPECT_EQ(last.call, LineCall::kSetBaud) << line.Record().Describe();
    EXPECT_EQ(last.value, 921600u);
    EXPECT_EQ(last.unsent, 0u) << "bytes would leave at the new rate: " << line.Record().Describe();
    // One word of 10 bytes and three of 7 make 31 bytes, which must arrive whole and in order in
    // both rows.
    EXPECT_EQ(line.Wire(), B(all)) << "every word left before the rate changed";
}

INSTANTIATE_TEST_SUITE_P(Table, RateChangeTest,
                         ::testing::Values(RateRow{"written", true}, RateRow{"queued", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// However the driver ends, low latency was asked for on open and is put back first.
struct EndRow {
    const char* name;
    // Takes the pointer by reference: an ending that destroys the driver must leave it null,
    // because the test deletes it afterwards.
    std::function<void(SerialDriver*&)> end;
};

void PrintTo(const EndRow& row, std::ostream* os) {
    *os << row.name;
}

class LowLatencyTest : public ::testing::TestWithParam<EndRow> {};

// Compares the whole list of calls, so a second restore, or one after the close, would fail as
// well. The check comes before the final delete, so the ending under test has to make these calls
// itself.
TEST_P(LowLatencyTest, AskedOnOpenAndRestoredBeforeClose) {
    ScriptedLine line;
    ScopedSerialBackendFactory use(line.Factory());
    SerialDriver* driver = CreateSerialDriver(ConfigFor("ttyScripted", 9600));
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->Open(), 1);
    EXPECT_EQ(line.Record().Calls(),
              (std::vector<LineCall>{LineCall::kOpen, LineCall::kLowLatencyOn}));
    GetParam().end(driver);
    EXPECT_EQ(line.Record().Calls(),
              (std::vector<LineCall>{LineCall::kOpen, LineCall::kLowLatencyOn,
                                     LineCall::kLowLatencyRestore, LineCall::kClose}));
    delete driver;
}

INSTANTIATE_TEST_SUITE_P(Table, LowLatencyTest,
                         ::testing::Values(EndRow{"Close", [](SerialDriver*& d) { d->Close(); }},
                                           EndRow{"ReleaseDriver",
                                                  [](SerialDriver*& d) { ReleaseDriver(d); }},
                                           EndRow{"destroyed_while_open",
                                                  [](SerialDriver*& d) {
                                                      // The destructor alone has to restore and close
                                                      // here, with no Close call before it.
                                                      delete d;
                                                      d = nullptr;
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LowLatency, NotAskedWhenOpenFails) {
    ScriptedLine line;
    ScopedSerialBackendFactory use(line.Factory());
    SerialDriver driver(ConfigFor(""));
    // With an empty device name the backend sees no call, not even an open, so there is no setting
    // to put back, and Close reports 0.
    EXPECT_EQ(driver.Open(), 0);
    EXPECT_EQ(driver.Close(), 0);
    EXPECT_TRUE(line.Record().Calls().empty());
}

// XMODEM against a scripted board that answers each frame once it has left the line.
struct XmodemRow {
    const char* name;
    size_t imageSize;
    uint8_t start;    // 'C' or NAK
    int nakBlock;     // answered once with NAK (0: none)
    int cBeforeAck;   // answered with "C" then ACK (0: none)
    int cancelBlock;  // answered with CAN CAN (0: none)
    int32_t result;
    std::vector<int> order;
    Bytes tail;
};

void PrintTo(const XmodemRow& row, std::ostream* os) {
    *os << row.name;
}

// Builds the board's side of the transfer: called with what has arrived, it returns the answer.
// The row is copied into the lambda, which outlives this call, and the flag is shared so that
// copies of the function agree on whether the NAK was given.
ScriptedLine::Peer BoardFor(const XmodemRow& row) {
    auto naked = std::make_shared<bool>(false);
    return [row, naked](const Bytes& arrived) -> Bytes {
        if (arrived == Bytes{kEot}) {
            return {kAck};
        }
        // A 1K frame has 3 header bytes, 1024 of data and 1 checksum or 2 CRC bytes, so 1028 is
        // the shortest. Other input gets no answer, such as the ACK the driver sends after a
        // cancel.
        if (arrived.size() < 1028 || arrived[0] != 0x02) {
            return {};
        }
        // The second byte is the block number. It starts at 1, so a 0 in the row matches none of
        // the few blocks sent here.
        const int block = arrived[1];
        if (block == row.cancelBlock) {
            return {kCan, kCan};
        }
        // The flag makes the repeated block fall through to the ACK; without it the same block
        // would be refused each time.
        if (block == row.nakBlock && !*naked) {
            *naked = true;
            return {kNak};
        }
        if (block == row.cBeforeAck) {
            return {'C', kAck};
        }
        return {kAck};
    };
}

// The first event that breaks "a write is followed by its drain, and no answer is
// awaited while bytes are unsent"; -1 when none does.
int FirstOutOfOrder(const std::vector<LineEvent>& events) {
    for (size_t i = 0; i < events.size(); ++i) {
        const LineEvent& e = events[i];
        // A write that is the last event counts as undrained too.
        const bool undrainedWrite =
            e.call == LineCall::kWrite &&
            (i + 1 == events.size() || events[i + 1].call != LineCall::kDrain);
        // For example, a poll with 1029 bytes unsent means the driver is waiting for an answer to
        // a frame the board can't have seen in full.
        const bool earlyWait =
            (e.call == LineCall::kPoll || e.call == LineCall::kWaitReadable) && e.unsent > 0;
        if (undrainedWrite || earlyWait) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

class DrainedXmodemTest : public ::testing::TestWithParam<XmodemRow> {};

TEST_P(DrainedXmodemTest, EveryFrameLeavesBeforeItsAnswerIsAwaited) {
    const XmodemRow& row = GetParam();
    ScriptedLine line(BoardFor(row));
    // The start byte is supplied up front, because the board function speaks only when something
    // arrives.
    line.Feed({row.start});
    ScopedSerialBackendFactory use(line.Factory());
    SerialDriver driver(ConfigFor("ttyScripted", 9600));
    ASSERT_EQ(driver.Open(), 1);
    const std::vector<uint8_t> image = test::TestImage(row.imageSize);

    InstantSleeper instant;
    int32_t result = 0;
    {
        // Limited to the send, so the total below holds just the pauses asked for during the
        // transfer.
        ScopedSleeper scoped(instant);
        result = driver.XmodemSend(nullptr, image.data(), static_cast<int32_t>(image.size()));
    }
    EXPECT_EQ(result, row.result);
    // Compared as a bool, so a failure prints the size and not thousands of bytes. The start byte
    // selects CRC or checksum frames for the reference.
    EXPECT_TRUE(line.Wire() == test::ReferenceWire(image, row.start == 'C', row.order, row.tail))
        << "wire holds " << line.Wire().size() << " bytes";
    // The same budgets as ever: no empty poll, only the closing pause.
    EXPECT_EQ(instant.TotalMs(), 5);

    const int bad = FirstOutOfOrder(line.Record().Events());
    EXPECT_EQ(bad, -1) << "an answer awaited before the bytes left, at event " << bad << " of "
                       << line.Record().Describe().substr(0, 2000);
}

// 2500 bytes need three blocks of 1024, so a finished send returns 3072, padding included. The
// refused block shows up twice in the order, 1 2 2 3. The cancelled send stops after block 2 and
// ends with an ACK in place of EOT.
INSTANTIATE_TEST_SUITE_P(
    Table, DrainedXmodemTest,
    ::testing::Values(
        XmodemRow{"three_blocks_crc", 2500, 'C', 0, 0, 0, 3072, {1, 2, 3}, {kEot}},
        XmodemRow{"three_blocks_checksum", 2500, kNak, 0, 0, 0, 3072, {1, 2, 3}, {kEot}},
        XmodemRow{"second_block_naked_once", 2500, 'C', 2, 0, 0, 3072, {1, 2, 2, 3}, {kEot}},
        XmodemRow{"C_before_the_ack", 2500, 'C', 0, 1, 0, 3072, {1, 2, 3}, {kEot}},
        XmodemRow{
            "cancelled_at_the_second_block", 2500, 'C', 0, 0, 2, kXmodemCancelled, {1, 2}, {kAck}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qxv
