#pragma once
// A serial line whose far end speaks from a script, for running an engine on a fuzzer's
// input without any device: the script is cut at every 0x1E byte (the ASCII record
// separator) into utterances. Each time the engine waits for input with nothing left
// to read, the next utterance arrives (an empty one lets the wait pass quietly). Once the
// script is spoken and the engine waits again, the script's ending applies: the device
// disappears (every later call fails, as an unplugged adapter does) or the owner is
// asked to stop. What the engine writes is taken and dropped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "serial/serial_backend.h"

namespace qxv::fuzz {

inline constexpr uint8_t kUtteranceEnd = 0x1E;

enum class ScriptEnd {
    kDeviceLost,  // the line fails like a device that is gone
    kStop,        // onStop is called once; the line stays silent
};

class BoardScript {
  public:
    BoardScript(std::span<const uint8_t> script, ScriptEnd end, std::function<void()> onStop);

    // Backends on this line for the drivers an engine creates; they share its state and
    // must not outlive it.
    SerialBackendFactory Factory();

    // Utterances that arrived so far.
    size_t Spoken() const { return next_; }

  private:
    class Backend;

    // The engine waits for input: when nothing is left to read, the next utterance
    // arrives, or the ending comes.
    void Speak();
    bool Lost() const { return lost_; }

    std::vector<std::span<const uint8_t>> utterances_;
    size_t next_ = 0;
    std::span<const uint8_t> waiting_;
    ScriptEnd end_;
    std::function<void()> onStop_;
    bool lost_ = false;
    bool stopAsked_ = false;
};

}  // namespace qxv::fuzz
