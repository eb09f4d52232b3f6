// The serial driver against pseudo-terminals.

#include "serial/serial_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serial/termios2_baud.h"
#include "serial/tty_low_latency.h"
#include "serial_test_support.h"
#include "sim/pty_port.h"

namespace qxv {
namespace {

using test::ConfigFor;
using test::MessageBoxRecorder;

// Each test runs the driver against a fresh pseudo-terminal: the fixture opens the pair,
// MakeDriver builds a driver on its device path, and the test plays the peer through port while it
// calls the driver. Line settings are checked from outside through the slave descriptor, so a test
// sees what the terminal holds rather than what the driver remembers. A driver starts closed, so a
// test opens it before bytes can move. The tests at the end need no fixture: they cover name
// mapping, the length limit of a name and the text of an exception.
class SerialDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        port = PtyPort::Open();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use port
        // without checking it.
        ASSERT_NE(port, nullptr);
    }

    // The driver comes back closed. Several may be made for the one device, which the tests of a
    // held port rely on.
    std::unique_ptr<SerialDriver> MakeDriver(uint32_t baudRate = 115200) {
        return std::make_unique<SerialDriver>(ConfigFor(port->DevicePath(), baudRate));
    }

    // Reads from the driver until `want` bytes came, pausing between empty polls.
    std::string ReadAll(SerialDriver& driver, size_t want, uint32_t capacity = 64) {
        std::string got;
        // The poll limit keeps a lost byte from hanging the test: after 2000 polls, about 10 s of
        // 5 ms pauses, the short string goes back and the caller's comparison fails.
        for (int polls = 0; got.size() < want && polls < 2000; ++polls) {
            uint8_t buffer[64];
            // A read is limited by capacity, not by want, so the result can be longer than want. A
            // caller that needs the rest to stay queued passes a small capacity.
            int n = driver.Read(buffer, std::min<uint32_t>(capacity, sizeof buffer));
            got.append(reinterpret_cast<char*>(buffer), n);
            if (n == 0) {
                driver.PauseForInput(5);
            }
        }
        return got;
    }

    // As a fixture member it outlives the locals of a test body, so a driver is destroyed while
    // its device still exists.
    std::unique_ptr<PtyPort> port;
};

TEST_F(SerialDriverTest, OpensClosesAndReopens) {
    auto driver = MakeDriver();
    EXPECT_STREQ(driver->GetName(), "SerialDriver");
    EXPECT_EQ(driver->IsOpen(), 0);
    // Close returns 1 when it closed an open port and 0 when there was nothing to close.
    EXPECT_EQ(driver->Close(), 0);

    // The second round uses the same driver object and the same device, so it fails if Close
    // leaves anything held or set that Open needs fresh.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(driver->Open(), 1) << driver->LastSystemError();
        EXPECT_EQ(driver->GetErrorCode(), kSerialOk);
        EXPECT_EQ(driver->IsOpen(), 1);

        const std::string word = "round" + std::to_string(round);
        ASSERT_NE(driver->Write(reinterpret_cast<const uint8_t*>(word.data()), word.size()), 0);
        std::string seen(word.size(), '\0');
        EXPECT_EQ(port->ReadExact(reinterpret_cast<uint8_t*>(seen.data()), seen.size(), 2000),
                  word.size());
        EXPECT_EQ(seen, word);

        ASSERT_TRUE(port->WriteText("back"));
        EXPECT_EQ(ReadAll(*driver, 4), "back");

        EXPECT_EQ(driver->Close(), 1);
        EXPECT_EQ(driver->IsOpen(), 0);
        EXPECT_EQ(driver->Close(), 0);
    }
}

TEST_F(SerialDriverTest, OpenReportsEmptyNameMissingDeviceAndSecondOpen) {
    // An empty name has a code of its own, which tells a missing setting from a device that would
    // not open.
    SerialDriver unnamed(ConfigFor(""));
    EXPECT_EQ(unnamed.Open(), 0);
    EXPECT_EQ(unnamed.GetErrorCode(), kSerialNoName);
    EXPECT_EQ(unnamed.IsOpen(), 0);

    SerialDriver missing(ConfigFor("/dev/qxv-no-such-device"));
    EXPECT_EQ(missing.Open(), 0);
    EXPECT_EQ(missing.GetErrorCode(), kSerialOpenFailed);
    EXPECT_FALSE(missing.LastSystemError().empty());
    EXPECT_EQ(missing.IsOpen(), 0);

    auto driver = MakeDriver();
    ASSERT_EQ(driver->Open(), 1);
    ASSERT_EQ(driver->IoControl(kIoSetBaud, 9600), 0);
    // A second Open returns 1 like a first one. The error code alone shows that the port was open
    // already.
    EXPECT_EQ(driver->Open(), 1);
    EXPECT_EQ(driver->GetErrorCode(), kSerialAlreadyOpen);
    uint32_t applied = 0;
    ASSERT_EQ(GetTtyBaudRate(port->SlaveFd(), applied), 0);
    EXPECT_EQ(applied, 9600u) << "a second Open must not reconfigure the line";
}

TEST_F(SerialDriverTest, LineIsRawBinary8N1WithoutFlowControl) {
    auto driver = MakeDriver();
    ASSERT_EQ(driver->Open(), 1) << driver->LastSystemError();
    // Settings belong to the terminal, not to a descriptor, so what the driver set through its own
    // descriptor can be read here through the slave's.
    termios tio{};
    ASSERT_EQ(tcgetattr(port->SlaveFd(), &tio), 0);
    // CSIZE is a field of several bits, so the whole field is compared with CS8 instead of testing
    // one bit.
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    // HUPCL must be clear as well: with it set, the last close would lower the modem control
    // lines.
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u);
    // CLOCAL makes the line ignore carrier detect, which a three-wire cable does not deliver, and
    // CREAD turns the receiver on.
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    // ICANON would hold input back until a line end, ECHO would send it back to the peer, and ISIG
    // would turn a byte such as 0x03 into a signal.
    EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    // Each of these would damage binary data: IXON swallows 0x11 and 0x13, ICRNL turns 0x0D into
    // 0x0A, and ISTRIP clears the top bit.
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // Reads never wait (the descriptor is non-blocking); VMIN 1 makes an empty queue
    // read as EAGAIN rather than as the 0 bytes of a hang-up.
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST_F(SerialDriverTest, FramingTheDeviceCannotHaveFailsOpenWithTheSystemsMessage) {
    struct Row {
        uint8_t byteSize, parity, stopBits;
    };
    // A pseudo-terminal is always 8N1, so it refuses 7E1 as a UART refuses 9 data bits.
    const Row rows[] = {{7, 2, 0}, {9, 0, 0}, {8, 5, 0}, {8, 0, 3}};
    // The last three rows each change one field of 8/0/0: nine data bits, parity 5, stop bits 3.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << int(row.byteSize) << "/" << int(row.parity) << "/" << int(row.stopBits));
        // Made anew for each row and before the driver, so it covers the driver's whole life and
        // starts out empty.
        MessageBoxRecorder recorder;
        SerialConfig config = ConfigFor(port->DevicePath());
        config.byteSize = row.byteSize;
        config.parity = row.parity;
        config.stopBits = row.stopBits;
        SerialDriver driver(config);
        EXPECT_EQ(driver.Open(), 0);
        EXPECT_EQ(driver.GetErrorCode(), kSerialConfigFailed);
        EXPECT_EQ(driver.IsOpen(), 0);
        // The system's text is kept for whoever opened the port; the driver shows nothing.
        EXPECT_FALSE(driver.LastSystemError().empty());
        EXPECT_TRUE(recorder.boxes.empty());
    }
}

TEST_F(SerialDriverTest, BytesAlreadyWaitingSurviveOpen) {
    // A board's first byte may come before the port is opened.
    ASSERT_TRUE(port->WriteText("C"));
    // The driver is created after the byte was sent. Setting the line with a flush, as tcsetattr
    // does with TCSAFLUSH, would lose it.
    auto driver = MakeDriver();
    ASSERT_EQ(driver->Open(), 1);
    EXPECT_EQ(ReadAll(*driver, 1), "C");
}

TEST_F(SerialDriverTest, ReadNeverWaitsAndLeavesTheRestQueued) {
    auto driver = MakeDriver();
    uint8_t buffer[16];
    // Reading a closed driver gives 0 rather than an exception, so 0 alone does not tell a quiet
    // line from a closed port.
    EXPECT_EQ(driver->Read(buffer, sizeof buffer), 0) << "closed driver";
    ASSERT_EQ(driver->Open(), 1);
    EXPECT_EQ(driver->Read(buffer, sizeof buffer), 0) << "nothing waiting";

    ASSERT_TRUE(port->WriteText("0123456789"));
    // A capacity of 4 takes "0123" out of the ten bytes; the other six must stay queued for the
    // next read.
    std::string first = ReadAll(*driver, 4, 4);
    EXPECT_EQ(first, "0123");
    EXPECT_EQ(ReadAll(*driver, 6), "456789");
    EXPECT_EQ(driver->Read(buffer, sizeof buffer), 0);
}

TEST_F(SerialDriverTest, AwaitInputCountsThePausesOfOneWaitOnThePort) {
    using std::chrono::milliseconds;
    auto driver = MakeDriver();
    ASSERT_EQ(driver->Open(), 1);
    // Starts as true so that the first EXPECT_FALSE proves AwaitInput wrote to it.
    bool input = true;
    {
        // The real sleeper: one wait for a quiet line of at most 50 ms, ending at the
        // deadline of the last pause it stands for, every pause counted.
        SleepRun run;
        // Both quiet waits are measured from here, so the check below covers their sum.
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(driver->AwaitInput(run, 5, 3, &input), 3);
        EXPECT_FALSE(input);
        // A hundred pauses of 5 ms would be 500 ms; the wait stops at 50 ms and reports 50 / 5 =
        // 10. A caller must therefore go by the count returned, not by the count it asked for.
        EXPECT_EQ(driver->AwaitInput(run, 5, 100, &input), 10) << "at most 50 ms at once";
        EXPECT_FALSE(input);
        // 15 + 50 ms, less the microsecond a time-out may be cut to.
        EXPECT_GE(std::chrono::steady_clock::now() - before, milliseconds(64));

        // Input ends it, counted as the pause it came in (at least one).
        ASSERT_TRUE(port->WriteText("A"));
        // The upper bound is the ten pauses offered. The exact count depends on when the byte gets
        // through the terminal.
        const int passed = driver->AwaitInput(run, 5, 10, &input);
        EXPECT_TRUE(input);
        EXPECT_GE(passed, 1);
        EXPECT_LE(passed, 10);
        EXPECT_EQ(ReadAll(*driver, 1), "A");
    }
    {
        // A test's sleeper still sees every pause on its own: one at a time.
        InstantSleeper instant;
        ScopedSleeper scoped(instant);
        SleepRun run;
        // Ten pauses are offered but just one is taken, and the sleeper sees it as one call of 5
        // ms. Tests that add up slept time to check a budget depend on this.
        EXPECT_EQ(driver->AwaitInput(run, 5, 10, &input), 1);
        EXPECT_FALSE(input);
        EXPECT_EQ(instant.Calls(), 1);
        EXPECT_EQ(instant.TotalMs(), 5);
    }
}

TEST_F(SerialDriverTest, WriteHandsOverMoreThanTheLineBuffers) {
    // Far more than a pty buffers at once: Write must loop until the peer took it all.
    std::vector<uint8_t> big(200 * 1024);
    for (size_t i = 0; i < big.size(); ++i) {
        // The values step by 31 modulo 256 (7, 38, 69, ...), so neighbouring bytes differ and a
        // lost or doubled byte shifts everything after it.
        big[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    auto driver = MakeDriver();
    ASSERT_EQ(driver->Open(), 1);
    std::vector<uint8_t> seen(big.size());
    size_t got = 0;
    // The peer must read while Write runs. On one thread Write would fill the terminal's buffer
    // and wait for a reader that never comes.
    std::thread reader([&] { got = port->ReadExact(seen.data(), seen.size(), 10000); });
    EXPECT_NE(driver->Write(big.data(), big.size()), 0);
    // The join comes before got and seen are read, since the other thread writes both.
    reader.join();
    EXPECT_EQ(got, big.size());
    EXPECT_EQ(seen, big);
}

TEST_F(SerialDriverTest, BaudRateOnClosedAndOpenPorts) {
    // Every rate the serial page offers, including two with no classic termios constant.
    const uint32_t rates[] = {2400,  4800,   9600,   14400,  19200,  38400,
                              57600, 115200, 230400, 380400, 460800, 921600};
    for (uint32_t rate : rates) {
        SCOPED_TRACE(rate);
        auto driver = MakeDriver(9600);
        // On a closed port the rate is just stored; the Open below applies it.
        EXPECT_EQ(driver->IoControl(kIoSetBaud, static_cast<int>(rate)), 0);
        // The argument plays no part in a query: 12345 is passed and the stored rate comes back.
        EXPECT_EQ(driver->IoControl(kIoGetBaud, 12345), static_cast<int>(rate));
        ASSERT_EQ(driver->Open(), 1) << driver->LastSystemError();
        uint32_t applied = 0;
        ASSERT_EQ(GetTtyBaudRate(port->SlaveFd(), applied), 0);
        EXPECT_EQ(applied, rate);

        // On an open port the change reaches the line at once, and the configuration follows it.
        EXPECT_EQ(driver->IoControl(kIoSetBaud, 57600), 0);
        ASSERT_EQ(GetTtyBaudRate(port->SlaveFd(), applied), 0);
        EXPECT_EQ(applied, 57600u);
        SerialConfig config;
        driver->GetConfig(config);
        EXPECT_EQ(config.baudRate, 57600u);
        EXPECT_STREQ(config.portName, port->DevicePath().c_str());
    }
}

TEST_F(SerialDriverTest, RefusedBaudRateFailsOpenWithTheSystemsTextOrThrowsWhenOpen) {
    MessageBoxRecorder recorder;
    // Rate 0 cannot carry data; termios uses B0 to ask for a hang-up.
    auto driver = MakeDriver(0);
    EXPECT_EQ(driver->Open(), 0);
    EXPECT_EQ(driver->GetErrorCode(), kSerialConfigFailed);
    EXPECT_EQ(driver->IsOpen(), 0);
    EXPECT_FALSE(driver->LastSystemError().empty());
    EXPECT_TRUE(recorder.boxes.empty());

    // A failed Open must not keep the device: another driver gets it.
    auto other = MakeDriver();
    // The driver that failed is still alive here, so the device must have been given up by Open
    // itself and not by a destructor.
    EXPECT_EQ(other->Open(), 1);
    other->Close();

    // The same driver recovers once it has a usable rate; the earlier failure leaves nothing
    // behind that blocks it.
    ASSERT_EQ(driver->IoControl(kIoSetBaud, 115200), 0);
    ASSERT_EQ(driver->Open(), 1);
    try {
        driver->IoControl(kIoSetBaud, 0);
        // FAIL returns from the test and throws nothing, so the handler below cannot hide it.
        FAIL() << "no exception";
    } catch (const QX_Exception& e) {
        EXPECT_EQ(e.message, "Change baud rate Failed!");
        EXPECT_EQ(e.file, "Driver");
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(driver->IsOpen(), 1) << "a throw leaves the port open";
}

TEST_F(SerialDriverTest, PurgeAndUnknownControlCodes) {
    auto driver = MakeDriver();
    EXPECT_EQ(driver->IoControl(kIoPurge, kPurgeRxClear), 0) << "closed port";
    ASSERT_EQ(driver->Open(), 1);

    ASSERT_TRUE(port->WriteText("stale"));
    // Without this wait the purge could run before the text reaches the driver's side, and "stale"
    // would turn up in a later read.
    ASSERT_TRUE(driver->WaitReadable(2000));
    EXPECT_EQ(driver->IoControl(kIoPurge, kPurgeRxClear), 0);
    uint8_t buffer[16];
    EXPECT_EQ(driver->Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(driver->IoControl(kIoPurge, kPurgeTxClear | kPurgeTxAbort | kPurgeRxAbort), 0);

    ASSERT_TRUE(port->WriteText("fresh"));
    // A purge drops what is queued at that moment; input that comes afterwards is delivered as
    // usual.
    EXPECT_EQ(ReadAll(*driver, 5), "fresh");

    for (int code : {0, 4, 5, -1, 1000}) {
        // An unknown code answers -1, which differs from the 0 of a purge or a rate change that
        // worked.
        EXPECT_EQ(driver->IoControl(code, 8), -1) << code;
    }
    EXPECT_EQ(driver->Reserved(42), 0);
}

TEST_F(SerialDriverTest, HeldPortFailsToOpen) {
    auto first = MakeDriver();
    ASSERT_EQ(first->Open(), 1);
    auto second = MakeDriver();
    EXPECT_EQ(second->Open(), 0);
    EXPECT_EQ(second->GetErrorCode(), kSerialOpenFailed);
    first->Close();
    EXPECT_EQ(second->Open(), 1);
    // The port must be free again, or the flock below would fail.
    second->Close();

    // Another program holding the device the same way.
    int fd = ::open(port->DevicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // A flock belongs to the open file description, not to the process, so this one stands in the
    // driver's way just as another program's would.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    auto third = MakeDriver();
    EXPECT_EQ(third->Open(), 0);
    EXPECT_EQ(third->GetErrorCode(), kSerialOpenFailed);
    ::close(fd);
    // Closing the descriptor dropped its lock, and the driver that was refused can simply try
    // again.
    EXPECT_EQ(third->Open(), 1);
}

TEST_F(SerialDriverTest, VanishedDeviceThrowsOnReadAndFailsWrite) {
    auto driver = MakeDriver();
    ASSERT_EQ(driver->Open(), 1);
    port->Vanish();
    uint8_t buffer[8];
    try {
        // A vanished device has to throw, because 0 means nothing is waiting and a polling caller
        // would go on waiting.
        driver->Read(buffer, sizeof buffer);
        FAIL() << "no exception";
    } catch (const QX_Exception& e) {
        EXPECT_EQ(e.message, "Cannot read serial port");
        EXPECT_EQ(e.file, "Driver");
    }
    const uint8_t word[] = {'x', 'y'};
    // Writing and draining report the loss through their return values, unlike Read.
    EXPECT_EQ(driver->Write(word, sizeof word), 0);
    EXPECT_FALSE(driver->DrainOutput());
    // An error does not close the port. The owner still has to call Close, which returns 1 as
    // usual.
    EXPECT_EQ(driver->IsOpen(), 1);
    EXPECT_EQ(driver->Close(), 1);
}

TEST_F(SerialDriverTest, PseudoTerminalWithoutLowLatencyIsUsedSilently) {
    // A pty has no low-latency setting: the request is refused with ENOTTY ...
    serial_struct info{};
    // Cleared first so that the ENOTTY checked below can only come from this ioctl.
    errno = 0;
    EXPECT_NE(ioctl(port->SlaveFd(), TIOCGSERIAL, &info), 0);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_FALSE(EnableTtyLowLatency(port->SlaveFd()));

    // ... and the driver opens, talks and closes as usual, with nothing shown.
    MessageBoxRecorder recorder;
    auto driver = MakeDriver();
    ASSERT_EQ(driver->Open(), 1);
    EXPECT_EQ(driver->GetErrorCode(), kSerialOk);
    // The refused setting must leave no trace: the code stays kSerialOk and no system text is
    // kept.
    EXPECT_TRUE(driver->LastSystemError().empty());
    const std::string word = "qxcmd";
    ASSERT_NE(driver->Write(reinterpret_cast<const uint8_t*>(word.data()), word.size()), 0);
    std::string seen(word.size(), '\0');
    EXPECT_EQ(port->ReadExact(reinterpret_cast<uint8_t*>(seen.data()), seen.size(), 2000),
              word.size());
    EXPECT_EQ(seen, word);
    EXPECT_EQ(driver->Close(), 1);
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(SerialDriverTest, ReleaseDriverClosesDestroysAndClears) {
    SerialDriver* none = nullptr;
    // Releasing a null pointer does nothing.
    ReleaseDriver(none);
    EXPECT_EQ(none, nullptr);

    SerialDriver* driver = CreateSerialDriver(ConfigFor(port->DevicePath()));
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->Open(), 1);
    // The pointer is passed by reference and set to null, so the caller is not left with a
    // dangling one.
    ReleaseDriver(driver);
    EXPECT_EQ(driver, nullptr);
    auto next = MakeDriver();
    EXPECT_EQ(next->Open(), 1) << "the released driver still holds the port";
}

TEST_F(SerialDriverTest, LongDevicePathsOpen) {
    // Far beyond the 15 characters a Windows device name allows.
    const std::string dir =
        "/tmp/qxv-serial-" + std::to_string(getpid()) + "/" + std::string(150, 'd') + "/by-id";
    // The process id in the path keeps test runs side by side apart. The directory must exist
    // before the link is made in it.
    std::filesystem::create_directories(dir);
    const std::string link = dir + "/usb-Board_Serial_Adapter_" + std::string(100, '0') + "-if00";
    auto linked = PtyPort::Open(link);
    ASSERT_NE(linked, nullptr);
    // With a five-digit process id the path has 309 characters, inside the 511 that a port name
    // may hold.
    ASSERT_LE(link.size(), 511u);
    SerialDriver driver(ConfigFor(link));
    EXPECT_EQ(driver.Open(), 1) << driver.LastSystemError();
    ASSERT_TRUE(linked->WriteText("hi"));
    uint8_t buffer[4];
    ASSERT_TRUE(driver.WaitReadable(2000));
    EXPECT_GT(driver.Read(buffer, sizeof buffer), 0);
    driver.Close();
    // The port goes before the directory tree that holds its link is removed.
    linked.reset();
    std::filesystem::remove_all("/tmp/qxv-serial-" + std::to_string(getpid()));
}

TEST(SerialPortNames, MapToDevicePaths) {
    const std::pair<const char*, const char*> rows[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"com3", "/dev/ttyS2"},
        {"\\\\.\\COM12", "/dev/ttyS11"},
        {"COM0", "/dev/COM0"},
        {"COMX", "/dev/COMX"},
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0",
         "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0"},
        {"./ttyLocal", "./ttyLocal"},
    };
    // COM numbers start at 1 and ttyS numbers at 0, so COM12 becomes ttyS11. COM0 has no
    // counterpart and is treated as a plain name under /dev, and a name that holds a slash stays
    // as it is.
    for (const auto& [name, path] : rows) {
        EXPECT_EQ(DevicePathForPort(name), path) << name;
    }
}

// A name that does not fit is refused, never cut: its first 511 bytes could name
// another device, which the driver would then open.
TEST(SerialPortNames, ANameThatDoesNotFitIsRefusedNotCut) {
    auto port = PtyPort::Open();
    ASSERT_NE(port, nullptr);
    // "/////.../dev/pts/N": 511 bytes that still name the pty.
    const std::string padded =
        std::string(511 - port->DevicePath().size(), '/') + port->DevicePath();
    SerialConfig config;
    ASSERT_TRUE(SetPortName(config, padded));
    {
        // The inner scope destroys this driver, and with it its hold on the port, before the next
        // part.
        SerialDriver fits(config);
        EXPECT_EQ(fits.Open(), 1);
    }
    // One more slash makes 512 bytes. The refusal also empties the stored name, so a caller that
    // ignores the result gets kSerialNoName from Open and not the device named before.
    EXPECT_FALSE(SetPortName(config, "/" + padded));
    EXPECT_STREQ(config.portName, "");
    SerialDriver driver(config);
    EXPECT_EQ(driver.Open(), 0);
    EXPECT_EQ(driver.GetErrorCode(), kSerialNoName);
    EXPECT_TRUE(SetPortName(config, "COM2"));
    EXPECT_STREQ(config.portName, "COM2");
}

TEST(SerialException, FormatsItsText) {
    // The 123 appears as the line in the text, while code stays 0. The odd space after "File <"
    // and the closing line end are part of the expected text.
    QX_Exception e("Driver", "Cannot read serial port", 123);
    EXPECT_EQ(e.text, "File < Driver> , Line <123>, Exception <Cannot read serial port> \r\n");
    EXPECT_EQ(e.code, 0);
    QX_Exception copy = e;
    EXPECT_EQ(copy.text, e.text);
}

}  // namespace
}  // namespace qxv
