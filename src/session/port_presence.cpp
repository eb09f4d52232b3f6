// The system's side of a slot's wait: the port's identity from port_presence_posix.cpp or
// port_presence_win32.cpp, listening through the serial driver.

#include <memory>

#include "serial/serial_driver.h"
#include "session/slot_waiter.h"

namespace qxv {

std::string PortDeviceIdentity(const std::string& port);  // per OS

namespace {

// Keeps a driver only for listening: driver_ is set by a Listen that succeeds and dropped by
// EndListening, which the destructor also calls so that the port is not left open.
class SystemPresence final : public PortPresence {
  public:
    ~SystemPresence() override { EndListening(); }

    std::string Identity(const std::string& port) override { return PortDeviceIdentity(port); }

    // Uses a driver of its own and closes it at once, so driver_ is untouched and the answer holds
    // for that moment only.
    bool Opens(const std::string& port) override {
        SerialConfig config;
        if (!SetPortName(config, port)) {
            return false;
        }
        SerialDriver driver(config);
        const bool opened = driver.Open() != 0;
        driver.Close();
        return opened;
    }

    bool Listen(const std::string& port, int32_t rate) override {
        // The earlier port is closed first, even when the new one then fails: after a false return
        // nothing is listening.
        EndListening();
        SerialConfig config;
        if (!SetPortName(config, port)) {
            return false;
        }
        // A rate of 0 or less keeps SerialConfig's own default.
        config.baudRate = rate > 0 ? static_cast<uint32_t>(rate) : config.baudRate;
        driver_ = std::make_unique<SerialDriver>(config);
        if (driver_->Open() == 0) {
            driver_.reset();
            return false;
        }
        return true;
    }

    int Heard(uint8_t* buffer, uint32_t capacity) override {
        // Not listening reads as 0 bytes, distinct from the -1 of a lost device. After -1 the
        // driver stays until EndListening or the next Listen.
        if (!driver_) {
            return 0;
        }
        try {
            return driver_->Read(buffer, capacity);
        } catch (const QX_Exception&) {
            return -1;  // the device hung up or went away
        }
    }

    void EndListening() override {
        if (driver_) {
            driver_->Close();
            driver_.reset();
        }
    }

  private:
    std::unique_ptr<SerialDriver> driver_;
};

}  // namespace

std::unique_ptr<PortPresence> SystemPortPresence() {
    return std::make_unique<SystemPresence>();
}

}  // namespace qxv
