// The serial driver's Windows side without a board: port names and the failures of
// Open that need no device.

#include <gtest/gtest.h>

#include "core/message_box.h"
#include "serial/serial_driver.h"

namespace qxv {
namespace {

// Checks the name mapping and the failures of Open on Windows. A name gets the device prefix
// unless it has one already, and its number is kept, so COM12 stays 12 where the Linux mapping
// gives ttyS11. The second test goes from an empty name to a port expected to be absent, with a
// driver of its own for each.
TEST(SerialPortWindows, PortNamesAreUsedAsTheyStandUnderTheDeviceNamespace) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM3", "\\\\.\\COM3"},
        {"COM12", "\\\\.\\COM12"},
        {"\\\\.\\COM7", "\\\\.\\COM7"},
        {"\\\\.\\CNCA0", "\\\\.\\CNCA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DevicePathForPort(c.name), c.path) << c.name;
    }
}

TEST(SerialPortWindows, OpenFailuresLeaveTheCodeAndTheSystemsReason) {
    SerialConfig config;
    SerialDriver* driver = CreateSerialDriver(config);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->Open(), 0);
    EXPECT_EQ(driver->GetErrorCode(), kSerialNoName);
    ReleaseDriver(driver);

    ASSERT_TRUE(SetPortName(config, "COM250"));
    driver = CreateSerialDriver(config);
    EXPECT_EQ(driver->Open(), 0);
    EXPECT_EQ(driver->GetErrorCode(), kSerialOpenFailed);
    EXPECT_FALSE(driver->LastSystemError().empty());
    EXPECT_EQ(driver->IsOpen(), 0);
    uint8_t buffer[8];
    // After a failed Open the driver behaves like a closed one: Read gives 0 without throwing, and
    // Close has nothing to close.
    EXPECT_EQ(driver->Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(driver->Close(), 0);
    ReleaseDriver(driver);
    EXPECT_EQ(driver, nullptr);
}

}  // namespace
}  // namespace qxv
