// What the upgrade command says when the serial device is missing, wrong or busy.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/cli_runner.h"
#include "package/package_builder.h"
#include "serial/serial_driver.h"
#include "sim/pty_port.h"
#include "support/temp_dir.h"

namespace qxv {
namespace {

using test::RunCli;
using test::TempDir;

class PortErrors : public testing::Test {
  protected:
    void SetUp() override {
        test::WriteFile(dir_.File("m.pkg"),
                        BuildMasterPackage("KA731", 0, std::vector<uint8_t>(300, 1),
                                           {{"app", 0, std::vector<uint8_t>(500, 2)}}));
    }
    TempDir dir_;
};

TEST_F(PortErrors, MissingOrWrongDevicesFailTheRunAndSayWhatToDo) {
    const struct {
        std::string port;
        std::string says;
    } cases[] = {
        {"/dev/qxv-no-such-device", "does not exist. Is the adapter plugged in"},
        {"COM250", "/dev/ttyS249 does not exist"},
        {dir_.File("m.pkg"), "is not a serial device"},
    };
    for (const auto& c : cases) {
        const auto r = RunCli("upgrade m.pkg --port " + c.port, dir_.path().string());
        EXPECT_EQ(r.exitCode, 1) << c.port << "\n" << r.output;
        EXPECT_NE(r.output.find("升级失败!"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.port << "\n" << r.output;
    }
}

TEST_F(PortErrors, DeviceHeldByAnotherDriverIsReportedAsBusy) {
    auto port = PtyPort::Open();
    ASSERT_NE(port, nullptr);
    SerialConfig config;
    SetPortName(config, port->DevicePath());
    SerialDriver* holder = CreateSerialDriver(config);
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

}  // namespace
}  // namespace qxv
