// What the tool says about serial devices: the advice for one this user may not open,
// the kernel's tty drivers, whether a device opens now, and the ports listing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/port_probe.h"
#include "serial/serial_driver.h"
#include "session/port_check.h"
#include "session/upgrade_target.h"
#include "sim/pty_port.h"
#include "support/temp_dir.h"

namespace qxv::cli {
namespace {

// An empty part is found in any text, at position 0, so a case whose expected words are "" puts no
// condition on the wording.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each DeviceAccess is filled in by hand, so a case can describe an owner, group and mode that
// this machine does not have. Joining a group is the right advice in just one of the five cases:
// the group is dialout, the mode lets it read and write, and the user has not joined yet. Root's
// group, a mode without group access and a membership waiting for a new login each need other
// words.
TEST(PortAdvice, JoiningTheGroupIsAdvisedOnlyWhereItHelps) {
    const struct {
        const char* what;
        // Filled by position, so the order of the struct's members matters: path, mode, owner and
        // group numbers, their names, then two flags. The mode must carry S_IFCHR as well as the
        // permission bits, because the advice prints it as ls does: S_IFCHR | 0660 becomes
        // crw-rw----, where the c comes from the file type.
        DeviceAccess access;
        std::vector<std::string> says;
        bool usermod;
    } cases[] = {
        {"root:root",
         {"/dev/ttyS0", S_IFCHR | 0600, 0, 0, "root", "root", false, false},
         {"owned by root:root with mode crw-------, so only root may open it", "udev rule",
          "administrator"},
         false},
        {"a user's device in the root group",
         {"/dev/ttyUSB0", S_IFCHR | 0660, 1000, 0, "ann", "root", false, false},
         {"owned by ann:root with mode crw-rw----", "udev rule"},
         false},
        {"dialout, not a member",
         {"/dev/ttyUSB0", S_IFCHR | 0660, 0, 20, "root", "dialout", false, false},
         {"sudo usermod -aG dialout $USER, then log out and in again"},
         true},
        {"dialout without group access",
         {"/dev/ttyUSB0", S_IFCHR | 0600, 0, 20, "root", "dialout", false, false},
         {"mode crw-------, so even its group may not read and write it", "MODE=\"0660\""},
         false},
        {"dialout, joined but not in this session",
         {"/dev/ttyUSB0", S_IFCHR | 0660, 0, 20, "root", "dialout", false, true},
         {"log out and in again", "newgrp dialout"},
         false},
    };
    for (const auto& c : cases) {
        const Said said = PermissionAdvice(c.access);
        const std::string& advice = said.english;
        // The parts are looked for one by one, so the advice may put other words between them.
        for (const std::string& part : c.says) {
            EXPECT_TRUE(Has(advice, part)) << c.what << ": " << advice;
        }
        EXPECT_TRUE(Has(advice, "permission denied on " + c.access.path)) << advice;
        // Comparing for equality checks both directions: the command must appear where the case
        // wants it and must be absent everywhere else.
        EXPECT_EQ(Has(advice, "usermod"), c.usermod) << c.what << ": " << advice;
        // This matters most for ann:root with mode 0660: joining root's group would open that
        // device, but it would also give the user far more than a serial port.
        EXPECT_FALSE(Has(advice, "-aG root")) << advice;
        // The Chinese advice names the same device and gives the same commands.
        EXPECT_TRUE(Has(said.chinese, c.access.path)) << said.chinese;
        EXPECT_EQ(Has(said.chinese, "usermod"), c.usermod) << said.chinese;
        // Compared with the English text instead of the table, so neither language can gain or
        // lose the newgrp hint alone. The last case's list of parts makes sure that the hint does
        // appear in English.
        EXPECT_EQ(Has(said.chinese, "newgrp"), Has(advice, "newgrp")) << said.chinese;
    }
}

// The device is looked up by number in a driver table passed as text, so no real hardware is
// needed. 188:3 lies in the usbserial row's 0-511 and is a serial line, while 188:512 is just past
// it and matches no row. The slave side of a pseudo terminal, 136:7, counts as serial too, which
// the tests below need when they use one as a port; the master side, 128:7, does not.
TEST(PortAdvice, TtyDriversTellSerialLinesFromOtherDevices) {
    // Columns are split by runs of spaces, and the minor column holds either one number or a
    // range. Major 4 stands in three rows, so the major alone cannot decide: 4:64 is the serial
    // row, 4:1 falls in the console row's 1-63, and 4:65 is in neither.
    const std::string drivers =
        "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
        "/dev/console         /dev/console    5       1 system:console\n"
        "/dev/ptmx            /dev/ptmx       5       2 system\n"
        "/dev/vc/0            /dev/vc/0       4       0 system:vtmaster\n"
        "acm                  /dev/ttyACM   166 0-255 serial\n"
        "usbserial            /dev/ttyUSB   188 0-511 serial\n"
        "serial               /dev/ttyS       4      64 serial\n"
        "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
        "pty_master           /dev/ptm      128 0-1048575 pty:master\n"
        "unknown              /dev/tty        4 1-63 console\n";
    const struct {
        unsigned major;
        unsigned minor;
        TtyKind kind;
    } cases[] = {
        {4, 64, TtyKind::kSerial},    {188, 3, TtyKind::kSerial}, {166, 0, TtyKind::kSerial},
        {136, 7, TtyKind::kSerial},   {4, 1, TtyKind::kOtherTty}, {5, 1, TtyKind::kOtherTty},
        {128, 7, TtyKind::kOtherTty}, {4, 65, TtyKind::kNotTty},  {1, 3, TtyKind::kNotTty},
        {188, 512, TtyKind::kNotTty},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TtyKindOf(c.major, c.minor, drivers), c.kind) << c.major << ":" << c.minor;
    }
}

TEST(PortAdvice, DiagnosisNamesWhatIsNoSerialLine) {
    test::TempDir dir;
    test::WriteFile(dir.File("file"), {1, 2, 3});
    auto pty = PtyPort::Open();
    // DevicePath is called through this pointer below, so the test has to stop here when no pseudo
    // terminal could be opened. The object then lives to the end of the test, which keeps the
    // device there for every diagnosis.
    ASSERT_NE(pty, nullptr);
    // A slot's by-path name is a link to its device.
    std::filesystem::create_symlink(pty->DevicePath(), dir.File("slot"));
    // The link and the device it leads to must both come out without a problem. Nothing is created
    // under the name "none", so that path stands for a device that is not there.
    const struct {
        std::string port;
        DeviceProblem problem;
        std::string says;
    } cases[] = {
        {dir.File("slot"), DeviceProblem::kNone, ""},
        {"/dev/null", DeviceProblem::kNotSerial,
         "/dev/null is not a serial device (a character device of another kind)."},
        {dir.File("file"), DeviceProblem::kNotSerial,
         dir.File("file") + " is not a serial device (not a character device)."},
        {dir.File("none"), DeviceProblem::kMissing, "does not exist"},
        {pty->DevicePath(), DeviceProblem::kNone, ""},
    };
    for (const auto& c : cases) {
        const DeviceDiagnosis d = DiagnoseSerialDevice(c.port);
        EXPECT_EQ(d.problem, c.problem) << c.port << ": " << d.text.english;
        EXPECT_TRUE(Has(d.text.english, c.says)) << d.text.english;
    }
}

// --port takes a slot's by-path name: it is the same board as its device.
TEST(PortAdvice, ASlotNameIsTheSameBoardAsItsDevice) {
    test::TempDir dir;
    auto pty = PtyPort::Open();
    ASSERT_NE(pty, nullptr);
    // The name has the form the system gives such links, with colons and dots in it, but lies in
    // the test's own folder.
    const std::string slot = dir.File("pci-0000:00:14.0-usb-0:1.2:1.0-port0");
    std::filesystem::create_symlink(pty->DevicePath(), slot);
    std::vector<UpgradeTarget> targets;
    std::string problem;
    // The two names differ as text, so the repeat is only found once the link has been followed to
    // its device.
    EXPECT_FALSE(MakeUpgradeTargets({slot, pty->DevicePath()}, {}, &targets, &problem));
    EXPECT_TRUE(Has(problem, "the same board is named twice")) << problem;
    EXPECT_TRUE(MakeUpgradeTargets({slot}, {}, &targets, &problem)) << problem;
    // The identity holds the device's path and not the name given: a link to /dev/pts/5 yields
    // serial:/dev/pts/5, the same as naming /dev/pts/5 directly. The at call throws on an empty
    // list, so a refused target fails the test instead of reading past the end.
    EXPECT_EQ(targets.at(0).identity, "serial:" + pty->DevicePath());
    EXPECT_EQ(ProbePort(slot), PortState::kOpens);
}

TEST(PortProbe, ADeviceHeldByARunIsInUse) {
    auto pty = PtyPort::Open();
    ASSERT_NE(pty, nullptr);
    // Probing before the driver opens the port also shows that the probe lets go of the device:
    // the Open below would otherwise find it taken.
    EXPECT_EQ(ProbePort(pty->DevicePath()), PortState::kOpens);
    SerialConfig config;
    SetPortName(config, pty->DevicePath());
    SerialDriver* holder = CreateSerialDriver(config);
    ASSERT_EQ(holder->Open(), 1);
    EXPECT_EQ(ProbePort(pty->DevicePath()), PortState::kInUse);
    // The driver must be released before the next probe, which expects the port to be free again.
    ReleaseDriver(holder);
    EXPECT_EQ(ProbePort(pty->DevicePath()), PortState::kOpens);
    EXPECT_EQ(ProbePort("/dev/qxv-no-such-device"), PortState::kAbsent);
}

// The whole text is compared, blank lines and padding included. The name column is as wide as its
// longest name plus two spaces: beside /dev/ttyUSB10 with 13 characters, /dev/ttyS0 with 10 gets
// five spaces. A name with nothing after it gets no padding, absent ports are left out, and advice
// follows the table after a blank line.
TEST(PortProbe, ListingNamesDevicesThatCannotBeOpenedWithTheReason) {
    auto port = [](const char* path, PortState state, std::string vendor = "",
                   std::string advice = "") {
        ProbedPort p;
        p.info.devicePath = path;
        p.info.vendor = std::move(vendor);
        p.state = state;
        p.advice = std::move(advice);
        return p;
    };
    auto placed = [](ProbedPort p, const std::string& byPath, const char* place, const char* byId) {
        // Without this check a port that has no by-path name would get the bare folder as its
        // name, and the listing would show that instead of the device.
        if (!byPath.empty()) {
            p.info.byPathPath = "/dev/serial/by-path/" + byPath;
        }
        p.info.place = place;
        p.info.byIdPath = byId;
        return p;
    };
    // Vendor and place come from outside, so an escape byte in either must be printed as the four
    // characters \x1b and never reach the terminal raw.
    const struct {
        const char* what;
        std::vector<ProbedPort> ports;
        std::string listing;
    } cases[] = {
        {"nothing", {}, "No serial device can be opened on this machine.\n"},
        {"nothing behind the names",
         {port("/dev/ttyS1", PortState::kAbsent)},
         "No serial device can be opened on this machine.\n"},
        {"one that opens, as before",
         {port("/dev/ttyUSB0", PortState::kOpens, "FTDI\x1b[2J")},
         "/dev/ttyUSB0  FTDI\\x1b[2J\n"},
        {"none that opens",
         {port("/dev/ttyS0", PortState::kPermissionDenied, "", "permission denied on /dev/ttyS0"),
          port("/dev/ttyS1", PortState::kAbsent), port("/dev/ttyUSB10", PortState::kInUse, "FTDI")},
         "No serial device can be opened on this machine.\n"
         "\n"
         "Serial devices that exist but cannot be opened now:\n"
         "/dev/ttyS0     permission denied\n"
         "/dev/ttyUSB10  in use by another program: FTDI\n"
         "\n"
         "permission denied on /dev/ttyS0\n"},
        {"some of each",
         {port("/dev/ttyACM0", PortState::kOpens), port("/dev/ttyUSB1", PortState::kInUse)},
         "/dev/ttyACM0\n"
         "\n"
         "Serial devices that exist but cannot be opened now:\n"
         "/dev/ttyUSB1  in use by another program\n"},
        {"slots by place: the by-path name first, then place, device and adapter",
         {placed(port("/dev/ttyUSB3", PortState::kOpens, "FTDI"), "pci-0:1.2:1.0-port0",
                 "usb 1-1.2", "/dev/serial/by-id/usb-FTDI_A-if00-port0"),
          placed(port("/dev/ttyACM0", PortState::kOpens), "", "usb 1-4", ""),
          port("/dev/ttyS0", PortState::kOpens),
          placed(port("/dev/ttyUSB0", PortState::kInUse), "pci-0:1.3:1.0-port0", "usb 1-1.3\x1b",
                 "")},
         "/dev/serial/by-path/pci-0:1.2:1.0-port0  usb 1-1.2: /dev/ttyUSB3 FTDI "
         "/dev/serial/by-id/usb-FTDI_A-if00-port0\n"
         "/dev/ttyACM0                             usb 1-4\n"
         "/dev/ttyS0\n"
         "\n"
         "Serial devices that exist but cannot be opened now:\n"
         "/dev/serial/by-path/pci-0:1.3:1.0-port0  in use by another program: usb 1-1.3\\x1b: "
         "/dev/ttyUSB0\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortsListing(c.ports), c.listing) << c.what;
    }
}

// The JSON keeps the first version's fields in their order and adds the slot, its by-path
// name, the Windows location path and the place after them.
TEST(PortProbe, JsonNamesTheSlotAndPlaceAfterTheFirstFields) {
    // The state is not set here although the JSON below expects "opens", so the test relies on
    // that being the default of a new ProbedPort.
    ProbedPort usb;
    // Named initialisers must follow the order in which the members are declared, so moving a
    // member in the struct stops this from compiling.
    usb.info = {.devicePath = "/dev/ttyUSB2",
                .byIdPath = "/dev/serial/by-id/usb-FTDI_A",
                .vendor = "FTDI",
                .product = "FT232R",
                .serialNumber = "A6008isP",
                .vendorId = "0403",
                .productId = "6001",
                .byPathPath = "/dev/serial/by-path/pci-0:1.2:1.0-port0",
                .locationPath = "",
                .place = "usb 1-1.2"};
    // With no by-path name the slot falls back to the device path, /dev/ttyS0, while by_path
    // itself stays empty. Advice is the one key that appears only when there is some, and it comes
    // last.
    ProbedPort denied;
    denied.info.devicePath = "/dev/ttyS0";
    denied.state = PortState::kPermissionDenied;
    denied.advice = "join dialout";
    // An absent port leaves no entry at all, so three ports go in and two come out.
    ProbedPort absent;
    absent.info.devicePath = "/dev/ttyS1";
    absent.state = PortState::kAbsent;
    // Unknown values are written as empty strings instead of being dropped, so a reader finds the
    // same keys for each port.
    EXPECT_EQ(PortsJson({usb, denied, absent}),
              "{\"v\":1,\"ports\":["
              "{\"device\":\"/dev/ttyUSB2\",\"state\":\"opens\",\"by_id\":\"/dev/serial/by-id/"
              "usb-FTDI_A\",\"vendor\":\"FTDI\",\"product\":\"FT232R\",\"serial_number\":"
              "\"A6008isP\",\"vendor_id\":\"0403\",\"product_id\":\"6001\",\"slot\":\"/dev/"
              "serial/by-path/pci-0:1.2:1.0-port0\",\"by_path\":\"/dev/serial/by-path/"
              "pci-0:1.2:1.0-port0\",\"location_path\":\"\",\"place\":\"usb 1-1.2\"},"
              "{\"device\":\"/dev/ttyS0\",\"state\":\"permission-denied\",\"by_id\":\"\","
              "\"vendor\":\"\",\"product\":\"\",\"serial_number\":\"\",\"vendor_id\":\"\","
              "\"product_id\":\"\",\"slot\":\"/dev/ttyS0\",\"by_path\":\"\","
              "\"location_path\":\"\",\"place\":\"\",\"advice\":\"join dialout\"}]}\n");
}

}  // namespace
}  // namespace qxv::cli
