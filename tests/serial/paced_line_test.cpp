// XMODEM at 9600 on a line that really takes its time: a frame lasts 1.07 s there,
// longer than the whole answer budget, so the budget may only start once the frame
// has left. The simulated receiver gets each frame when its last byte has crossed.

#include "serial/paced_line.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "serial/serial_backend.h"
#include "serial/serial_driver.h"
#include "serial_test_support.h"
#include "sim/pty_port.h"
#include "sim/xmodem_receiver.h"
#include "xmodem_test_support.h"

namespace qxv {
namespace {

using test::LineCall;
using test::LineEvent;

TEST(PacedLine, XmodemAtNineThousandSixHundredSendsEachFrameOnce) {
    auto port = PtyPort::Open();
    ASSERT_NE(port, nullptr);
    test::PacedLine line;
    ScopedSerialBackendFactory use(line.Factory());
    SerialDriver driver(test::ConfigFor(port->DevicePath(), 9600));
    ASSERT_EQ(driver.Open(), 1) << driver.LastSystemError();

    std::atomic<bool> stop{false};
    XmodemReceiverOptions options;
    options.stop = &stop;
    XmodemReceiveResult received;
    std::thread receiver([&] { received = ReceiveXmodem(*port, options); });
    const std::vector<uint8_t> image = test::TestImage(2000, 5);
    const int32_t result =
        driver.XmodemSend(nullptr, image.data(), static_cast<int32_t>(image.size()));
    stop = true;
    receiver.join();

    EXPECT_EQ(result, 2048);
    EXPECT_TRUE(received.ok) << received.error;
    EXPECT_TRUE(received.data == test::Filled(image));
    int frames = 0;
    for (const LineEvent& e : line.Record().Events()) {
        frames += e.call == LineCall::kWrite && e.bytes.size() == 1029 ? 1 : 0;
        if (e.call == LineCall::kPoll || e.call == LineCall::kWaitReadable) {
            EXPECT_EQ(e.unsent, 0u) << line.Record().Describe();
        }
    }
    EXPECT_EQ(frames, 2) << "a frame was sent again: " << line.Record().Describe();
}

}  // namespace
}  // namespace qxv
