// What the upgrade command says when the serial device is missing, wrong or busy.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "package/package_builder.h"
#include "serial/serial_driver.h"
#include "sim/pty_port.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::RunCli;
using test::TempDir;

// These tests run the upgrade command against serial devices that are missing, of the wrong kind,
// busy or forbidden, and check the failure text and exit code 1. The fixture writes a master
// package, m.pkg, before each test, and the command runs in that folder, so the run gets as far as
// the port. Pseudo-terminals stand in for real devices where one has to exist. GroupName gives the
// name the advice should show for a group, or the number as text when the system has no entry for
// it.
std::string GroupName(gid_t gid) {
    const struct group* g = ::getgrgid(gid);
    return g != nullptr ? g->gr_name : std::to_string(gid);
}

class PortErrors : public testing::Test {
  protected:
    // The package has to be acceptable: a refused one would end the run before the port is tried,
    // and the tests would see the wrong failure.
    void SetUp() override {
        test::WriteFile(dir_.File("m.pkg"),
                        BuildMasterPackage("KA731", 0, std::vector<uint8_t>(300, 1),
                                           {{"app", 0, std::vector<uint8_t>(500, 2)}}));
    }
    TempDir dir_;
};

TEST_F(PortErrors, MissingOrWrongDevicesFailTheRunAndSayWhatToDo) {
    // COM names count from one and ttyS devices from zero, so COM250 is expected as /dev/ttyS249.
    const struct {
        std::string port;
        std::string says;
    } cases[] = {
        {"/dev/qxv-no-such-device", "does not exist. Is the adapter plugged in"},
        {"COM250", "/dev/ttyS249 does not exist"},
        {dir_.File("m.pkg"), "is not a serial device"},
        {"/dev/null", "/dev/null is not a serial device (a character device of another kind)."},
        {"/dev/zero", "/dev/zero is not a serial device"},
        // A bare name is the file of that name in the current folder when there is one,
        // else the device of that name under /dev/.
        {"m.pkg", "./m.pkg is not a serial device"},
        {"qxv-no-such-device", "/dev/qxv-no-such-device does not exist"},
    };
    for (const auto& c : cases) {
        // Running inside the fixture's folder lets m.pkg resolve as the package and, in one case,
        // as a bare port name too.
        const auto r = RunCli("upgrade m.pkg --port " + c.port, dir_.path().string());
        EXPECT_EQ(r.exitCode, 1) << c.port << "\n" << r.output;
        EXPECT_NE(r.output.find("升级失败!"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.port << "\n" << r.output;
        // Said once, in words: no system text besides it, no guess that it is busy.
        const size_t first = r.output.find("not a serial device");
        // When the phrase is absent, first is npos and first + 1 wraps to 0. The search then
        // covers the whole text again and still finds nothing, so the "does not exist" cases pass
        // as well.
        EXPECT_EQ(r.output.find("not a serial device", first + 1), std::string::npos) << r.output;
        // This is the system's text for ENOTTY, the error a terminal call gives on something that
        // is no terminal.
        EXPECT_EQ(r.output.find("Inappropriate ioctl"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("in use by another program"), std::string::npos) << r.output;
    }
}

// Asked for Chinese, the diagnosis is Chinese on the terminal; the run log keeps the
// words it always had.
TEST_F(PortErrors, TheDiagnosisSpeaksTheChosenLanguage) {
    const auto r =
        RunCli("--lang zh upgrade m.pkg --port /dev/qxv-no-such-device", dir_.path().string());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("串口设备 /dev/qxv-no-such-device 不存在"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("does not exist"), std::string::npos) << r.output;
    // The run log is written to the working folder and recognised by the start of its file name.
    // If none is found, the list stays empty and the check below fails.
    std::vector<std::string> log;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        if (entry.path().filename().string().rfind("QX_Vantorix_Log", 0) == 0) {
            log = test::ReadRunLog(entry.path().string()).lines;
        }
    }
    // The stamp is removed first so that the line can be compared from its beginning; rfind with
    // position 0 matches there and nowhere else.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return test::WithoutStamp(line).rfind(
                   "serial device /dev/qxv-no-such-device does not exist.", 0) == 0;
    }));
}

TEST_F(PortErrors, DeviceHeldByAnotherDriverIsReportedAsBusy) {
    auto port = PtyPort::Open();
    ASSERT_NE(port, nullptr);
    SerialConfig config;
    SetPortName(config, port->DevicePath());
    SerialDriver* holder = CreateSerialDriver(config);
    // The test's own driver takes the device before the tool starts, and Open reports success as
    // 1. It has to stay open until the tool has finished, which is why it is released at the end.
    ASSERT_EQ(holder->Open(), 1);

    const auto r = RunCli("upgrade m.pkg --port " + port->DevicePath(), dir_.path().string());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("打开串口:" + port->DevicePath() + "失败, 请重新选择串口 !"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("most likely in use by another program"), std::string::npos)
        << r.output;
    ReleaseDriver(holder);
}

TEST_F(PortErrors, PermissionAdviceFitsWhoOwnsTheDevice) {
    // Root is needed to change the device's owner, and setpriv to run the tool as another user.
    // Without both the test is skipped, not failed.
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root to hand a device to another user";
    }
    auto port = PtyPort::Open();
    ASSERT_NE(port, nullptr);
    // The tool runs as an unprivileged user here, who must be able to enter the folder, read the
    // package and write the run log.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir_.File("m.pkg"), std::filesystem::perms::all);
    // The advice depends on the group. Mode 0600 leaves the group out altogether; 0660 with group
    // root must lead to a udev rule, since joining root would grant far too much; 0660 with group
    // 20 allows the usermod advice. The name of group 20 differs between systems, so it is looked
    // up.
    const struct {
        gid_t group;
        mode_t mode;
        std::string says;
        bool usermod;
    } cases[] = {
        {0, 0600, "it is owned by root:root with mode crw-------, so only root may open it", false},
        {0, 0660, "ask the administrator for a udev rule", false},
        {20, 0660, "-aG " + GroupName(20) + " $USER", true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::chown(port->DevicePath().c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(port->DevicePath().c_str(), c.mode), 0);
        const auto r = test::RunCliAsNobody("upgrade m.pkg --port " + port->DevicePath(),
                                            dir_.path().string());
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("permission denied on " + port->DevicePath()), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // Checked both ways: the usermod advice must appear for group 20 and stay away in the two
        // root cases.
        EXPECT_EQ(r.output.find("usermod") != std::string::npos, c.usermod) << r.output;
        EXPECT_EQ(r.output.find("-aG root"), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace qxv
