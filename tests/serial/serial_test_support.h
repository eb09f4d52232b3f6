#pragma once
// Shared pieces of the serial tests: a sleeper that can turn instant while a peer is
// deliberately silent, a message-box recorder and a driver configuration for a pty.

#include <atomic>
#include <string>
#include <vector>

#include "core/message_box.h"
#include "core/sleeper.h"
#include "serial/serial_driver.h"
#include "sim/pty_port.h"

namespace qxv::test {

// Real pauses while the peer answers; instant ones (counted) while it is silent on
// purpose, so a budget that must run out does so in milliseconds.
class SwitchableSleeper final : public Sleeper {
  public:
    void SleepMs(int ms) override {
        if (instant_.load()) {
            fast_.SleepMs(ms);
        } else {
            real_.SleepMs(ms);
        }
    }
    int WaitLimitMs(int ms) override { return instant_.load() ? 0 : ms; }
    void SetInstant(bool on) { instant_.store(on); }

  private:
    std::atomic<bool> instant_{false};
    RealSleeper real_;
    InstantSleeper fast_;
};

// Records message boxes for the lifetime of a scope.
class MessageBoxRecorder {
  public:
    MessageBoxRecorder() {
        previous_ =
            SetMessageBoxHandler([this](const MessageBoxRequest& r) { boxes.push_back(r); });
    }
    ~MessageBoxRecorder() { SetMessageBoxHandler(previous_); }
    std::vector<MessageBoxRequest> boxes;

  private:
    MessageBoxHandler previous_;
};

inline SerialConfig ConfigFor(const std::string& portName, uint32_t baudRate = 115200) {
    SerialConfig config;
    SetPortName(config, portName);
    config.baudRate = baudRate;
    return config;
}

}  // namespace qxv::test
