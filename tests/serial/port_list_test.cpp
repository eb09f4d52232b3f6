// The serial port list reads a sysfs and /dev tree; here that tree is a scratch copy
// shaped like a live system's.

#include "serial/port_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/pty_port.h"
#include "support/temp_dir.h"

namespace qxv::port_list_internal {
std::vector<SerialPortInfo> ScanSerialDevices(const std::filesystem::path& root);
std::vector<SerialPortInfo> ListOpenableDevices(const std::filesystem::path& root);
}  // namespace qxv::port_list_internal

namespace qxv {
namespace {

namespace fs = std::filesystem;

class FakeSystem {
  public:
    const fs::path& Root() const { return dir_.path(); }

    // A USB device directory with the given attributes (empty values are left out).
    void UsbDevice(const std::string& devicePath,
                   const std::vector<std::pair<std::string, std::string>>& attributes) {
        const fs::path dir = Root() / "sys/devices" / devicePath;
        fs::create_directories(dir);
        for (const auto& [name, value] : attributes) {
            std::ofstream(dir / name) << value << "\n";
        }
    }

    // A tty in /sys/class/tty; with a device, that device lies at devicePath under
    // sys/devices, linked relatively as the kernel does.
    void Tty(const std::string& name, const std::string& devicePath = "") {
        const fs::path classDir = Root() / "sys/devices" /
                                  (devicePath.empty() ? "virtual/tty" : devicePath) / "tty" / name;
        fs::create_directories(classDir);
        fs::create_directories(Root() / "sys/class/tty");
        fs::create_directory_symlink(fs::relative(classDir, Root() / "sys/class/tty"),
                                     Root() / "sys/class/tty" / name);
        if (!devicePath.empty()) {
            fs::create_directories(Root() / "sys/devices" / devicePath);
            fs::create_directory_symlink("../..", classDir / "device");
        }
    }

    void ById(const std::string& name, const std::string& target) {
        fs::create_directories(Root() / "dev/serial/by-id");
        fs::create_symlink(target, Root() / "dev/serial/by-id" / name);
    }

    void ByPath(const std::string& name, const std::string& target) {
        fs::create_directories(Root() / "dev/serial/by-path");
        fs::create_symlink(target, Root() / "dev/serial/by-path" / name);
    }

    // An adapter plugged out: its tty and its links go, its USB port stays.
    void Unplug(const std::string& tty, const std::vector<std::string>& links) {
        fs::remove_all(fs::canonical(Root() / "sys/class/tty" / tty));
        fs::remove(Root() / "sys/class/tty" / tty);
        for (const std::string& link : links) {
            fs::remove(Root() / "dev/serial" / link);
        }
    }

  private:
    test::TempDir dir_;
};

struct Expected {
    std::string devicePath;
    std::string byIdPath;
    std::string vendor;
    std::string product;
    std::string serialNumber;
    std::string vendorId;
    std::string productId;
    std::string byPathPath = "";
    std::string place = "";
};

void ExpectPorts(const std::vector<SerialPortInfo>& ports, const std::vector<Expected>& expected) {
    ASSERT_EQ(ports.size(), expected.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(expected[i].devicePath);
        EXPECT_EQ(ports[i].devicePath, expected[i].devicePath);
        EXPECT_EQ(ports[i].byIdPath, expected[i].byIdPath);
        EXPECT_EQ(ports[i].vendor, expected[i].vendor);
        EXPECT_EQ(ports[i].product, expected[i].product);
        EXPECT_EQ(ports[i].serialNumber, expected[i].serialNumber);
        EXPECT_EQ(ports[i].vendorId, expected[i].vendorId);
        EXPECT_EQ(ports[i].productId, expected[i].productId);
        EXPECT_EQ(ports[i].byPathPath, expected[i].byPathPath);
        EXPECT_EQ(ports[i].place, expected[i].place);
    }
}

TEST(PortList, ReadsDevicesDescriptionsAndByIdNames) {
    FakeSystem sys;
    const std::string ftdi = "pci0000:00/0000:00:14.0/usb1/1-2";
    sys.UsbDevice(ftdi, {{"idVendor", "0403"},
                         {"idProduct", "6001"},
                         {"manufacturer", "FTDI"},
                         {"product", "FT232R USB UART"},
                         {"serial", "A6008isP"}});
    sys.Tty("ttyUSB0", ftdi + "/1-2:1.0/ttyUSB0");
    // A CDC modem without a manufacturer text.
    const std::string acm = "pci0000:00/0000:00:14.0/usb1/1-3";
    sys.UsbDevice(acm, {{"idVendor", "1546"}, {"idProduct", "01a8"}, {"product", "GNSS receiver"}});
    sys.Tty("ttyACM0", acm + "/1-3:1.0");
    // Built-in ports: a platform device, no USB above it.
    for (const char* name : {"ttyS10", "ttyS0", "ttyS2"}) {
        sys.Tty(name, std::string("platform/serial8250/") + name);
    }
    // Virtual consoles have no device and are no serial ports.
    sys.Tty("tty1");
    sys.Tty("console");

    // Two names for one adapter: the first in order is kept.
    sys.ById("usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0", "../../ttyUSB0");
    sys.ById("usb-zz-alias", "../../ttyUSB0");
    // A pseudo-terminal appears only through such a link.
    sys.ById("sim-board", "/dev/pts/7");
    std::ofstream(sys.Root() / "dev/serial/by-id/not-a-link") << "x";

    ExpectPorts(
        port_list_internal::ScanSerialDevices(sys.Root()),
        {
            {"/dev/pts/7", "/dev/serial/by-id/sim-board", "", "", "", "", ""},
            {"/dev/ttyACM0", "", "", "GNSS receiver", "", "1546", "01a8", "", "usb 1-3"},
            {"/dev/ttyS0", "", "", "", "", "", ""},
            {"/dev/ttyS2", "", "", "", "", "", ""},
            {"/dev/ttyS10", "", "", "", "", "", ""},
            {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0",
             "FTDI", "FT232R USB UART", "A6008isP", "0403", "6001", "", "usb 1-2"},
        });
}

// Three adapters on a hub, each slot named by its USB port; one plugged out and in again
// comes back as another ttyUSB, under the same slot name and place.
TEST(PortList, SlotsKeepTheirByPathNameWhenAnAdapterIsPluggedInAgain) {
    FakeSystem sys;
    const std::string hub = "pci0000:00/0000:00:14.0/usb1/1-1";
    struct Slot {
        std::string port;  // on the hub
        std::string tty;
        std::string byPath;
        std::string byId;
    };
    const Slot slots[] = {
        {"1-1.2", "ttyUSB0", "pci-0000:00:14.0-usb-0:1.2:1.0-port0", "usb-FTDI_A-if00-port0"},
        {"1-1.3", "ttyUSB1", "pci-0000:00:14.0-usb-0:1.3:1.0-port0", "usb-FTDI_B-if00-port0"},
        {"1-1.4", "ttyACM0", "pci-0000:00:14.0-usb-0:1.4:1.0", ""},
    };
    auto plug = [&](const Slot& slot, const std::string& tty) {
        const std::string device = hub + "/" + slot.port;
        sys.UsbDevice(device, {{"idVendor", "0403"}, {"idProduct", "6001"}});
        sys.Tty(tty, device + "/" + slot.port + ":1.0/" + tty);
        sys.ByPath(slot.byPath, "../../" + tty);
        if (!slot.byId.empty()) {
            sys.ById(slot.byId, "../../" + tty);
        }
    };
    for (const Slot& slot : slots) {
        plug(slot, slot.tty);
    }
    const std::string path = "/dev/serial/by-path/";
    const std::string id = "/dev/serial/by-id/";
    auto expected = [&](const std::string& tty0) {
        return std::vector<Expected>{
            {"/dev/ttyACM0", "", "", "", "", "0403", "6001", path + slots[2].byPath, "usb 1-1.4"},
            {"/dev/ttyUSB1", id + slots[1].byId, "", "", "", "0403", "6001", path + slots[1].byPath,
             "usb 1-1.3"},
            {"/dev/" + tty0, id + slots[0].byId, "", "", "", "0403", "6001", path + slots[0].byPath,
             "usb 1-1.2"},
        };
    };
    std::vector<Expected> before = expected("ttyUSB0");
    std::swap(before[1], before[2]);  // ttyUSB0 before ttyUSB1
    ExpectPorts(port_list_internal::ScanSerialDevices(sys.Root()), before);

    sys.Unplug("ttyUSB0", {"by-path/" + slots[0].byPath, "by-id/" + slots[0].byId});
    plug(slots[0], "ttyUSB2");
    const std::vector<SerialPortInfo> after = port_list_internal::ScanSerialDevices(sys.Root());
    ExpectPorts(after, expected("ttyUSB2"));
    EXPECT_EQ(SlotName(after[2]), path + slots[0].byPath);
    // A port without a by-path name is its own slot.
    SerialPortInfo plain;
    plain.devicePath = "/dev/ttyS0";
    EXPECT_EQ(SlotName(plain), "/dev/ttyS0");
}

TEST(PortList, EmptyOrMissingTreeGivesNoDevices) {
    FakeSystem sys;
    EXPECT_TRUE(port_list_internal::ScanSerialDevices(sys.Root()).empty());
    sys.Tty("tty0");
    EXPECT_TRUE(port_list_internal::ScanSerialDevices(sys.Root()).empty());
}

TEST(PortList, KeepsOnlyDevicesThatOpenNow) {
    // A pseudo-terminal stands in for a real port, which a test must not open.
    auto pty = PtyPort::Open();
    ASSERT_TRUE(pty);
    FakeSystem sys;
    sys.ById("board", pty->DevicePath());
    sys.ById("missing", (sys.Root() / "missing").string());
    sys.ById("directory", sys.Root().string());
    ExpectPorts(port_list_internal::ListOpenableDevices(sys.Root()),
                {{pty->DevicePath(), "/dev/serial/by-id/board", "", "", "", "", ""}});
}

}  // namespace
}  // namespace qxv
