/*
 * Plays the board's side of an upgrade on a thread of its own. Run alternates two stages: Boot
 * prints the prompt until a daemon program has arrived by XMODEM, then Serve answers command lines
 * until a restart leads back to Boot. A load command makes Serve receive one module before it
 * reads further commands. Other threads steer the board through atomic flags: interrupt_ breaks
 * off waits and transfers, while stop_, reset_ and vanished_ hold the reason. What was received
 * collects in record_, which is shared under mutex_.
 */
#include "sim/master_board.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "sim/xmodem_receiver.h"

namespace qxv {

namespace {

constexpr int kSliceMs = 50;
// Bytes beyond this are dropped until the next '\n', so input without line ends cannot grow the
// line without bound.
constexpr size_t kMaxLine = 4096;

// A daemon that waits this long for a module's first block gives up on it.
constexpr int kModuleStartTimeoutMs = 60000;

constexpr const char* kPrompt = "10C";
constexpr const char* kCommandPrefix = "qxcmd_d1_";

}  // namespace

MasterBoard::MasterBoard(MasterBoardOptions options) : o_(std::move(options)) {}

MasterBoard::~MasterBoard() {
    Stop();
}

bool MasterBoard::Start() {
    if (port_) {
        return false;
    }
    port_ = PtyPort::Open(o_.linkPath);
    if (!port_) {
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void MasterBoard::Stop() {
    // The reason is set before interrupt_, because a thread that sees interrupt_ looks for the
    // reason next. The port is released after the join, since the thread uses it to its end.
    stop_ = true;
    interrupt_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    port_.reset();
}

void MasterBoard::Reset() {
    reset_ = true;
    interrupt_ = true;
}

const std::string& MasterBoard::DevicePath() const {
    // The function returns a reference, so the empty name must outlive the call.
    static const std::string kNone;
    return port_ ? port_->DevicePath() : kNone;
}

MasterBoardRecord MasterBoard::Record() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_;
}

// Tells why interrupt_ is up. Stop and vanish win over a pending reset and stay set, so later
// checks give Stop again; a reset is used up by the check that reports it. When this returns
// false, *next is untouched.
bool MasterBoard::Interrupted(Outcome* next) {
    if (!interrupt_.load()) {
        return false;
    }
    if (stop_.load() || vanished_.load()) {
        *next = Outcome::Stop;
        return true;
    }
    if (reset_.exchange(false)) {
        interrupt_ = false;
        *next = Outcome::Continue;
        return true;
    }
    return false;
}

void MasterBoard::Say(const std::string& text) {
    port_->WriteText(text);
}

void MasterBoard::Run() {
    while (Boot() == Outcome::Continue && Serve() == Outcome::Continue) {
    }
}

// The boot ROM: prints the prompt, then takes a daemon program by XMODEM.
MasterBoard::Outcome MasterBoard::Boot() {
    Outcome next = Outcome::Stop;
    if (!o_.bootPrompt) {
        uint8_t sink[256];
        for (;;) {
            if (Interrupted(&next) && next == Outcome::Stop) {
                return next;
            }
            if (port_->Read(sink, sizeof sink, kSliceMs) < 0) {
                return Outcome::Stop;
            }
        }
    }
    for (;;) {
        {
            // Counted before it is written, so whoever has read the prompt also finds it in the
            // record.
            std::lock_guard<std::mutex> lock(mutex_);
            ++record_.prompts;
        }
        Say(kPrompt);
        XmodemReceiverOptions x;
        x.startRepeatMs = o_.startRepeatMs;
        x.stop = &interrupt_;
        x.onBlock = [this](int index, const uint8_t*, size_t) {
            if (o_.onBlock) {
                o_.onBlock(0, index);
            }
        };
        XmodemReceiveResult r = ReceiveXmodem(*port_, x);
        // Asked before r.ok: a reset during the transfer discards the daemon even if it came
        // complete.
        if (Interrupted(&next)) {
            if (next == Outcome::Stop) {
                return next;
            }
            continue;  // reset: prompt again
        }
        // After a vanish no transfer can succeed, and the loop would prompt forever.
        if (port_->MasterFd() < 0) {
            return Outcome::Stop;
        }
        if (r.ok) {
            std::lock_guard<std::mutex> lock(mutex_);
            record_.daemon = std::move(r.data);
            record_.daemonComplete = true;
            return Outcome::Continue;  // on to the daemon
        }
        // No daemon came: the boot ROM starts over.
    }
}

// The daemon program: answers command lines until a reset, a stop or a vanish.
MasterBoard::Outcome MasterBoard::Serve() {
    Outcome next = Outcome::Stop;
    // Kept across reads, so a command that arrives in pieces is put together before Handle sees
    // it.
    std::string line;
    uint8_t chunk[256];
    for (;;) {
        if (Interrupted(&next)) {
            return next;
        }
        const int n = port_->Read(chunk, sizeof chunk, kSliceMs);
        if (n < 0) {
            return Outcome::Stop;
        }
        for (int i = 0; i < n; ++i) {
            if (chunk[i] != '\n') {
                if (line.size() < kMaxLine) {
                    line += static_cast<char>(chunk[i]);
                }
                continue;
            }
            bool leave = false;
            Handle(line, &next, &leave);
            line.clear();
            if (leave) {
                return next;
            }
        }
    }
}

void MasterBoard::Handle(const std::string& rawLine, Outcome* next, bool* leave) {
    // Stray bytes (a repeated EOT, a CAN) may come before a command on the same line.
    const size_t at = rawLine.find(kCommandPrefix);
    if (at == std::string::npos) {
        return;
    }
    std::string command = rawLine.substr(at);
    // The comparisons below are exact, so the '\r' must go: an EOT followed by "qxcmd_d1_ver\r"
    // ends up as "qxcmd_d1_ver".
    while (!command.empty() && command.back() == '\r') {
        command.pop_back();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        record_.commands.push_back(command);
    }
    if (command == "qxcmd_d1_enter") {
        Say("qxrsp_d2_enter_ok\r\n");
    } else if (command == "qxcmd_d1_ver") {
        // With the default options the good reply is "qxrsp_d2_ver_ok,KA842\n"; nameEnd supplies
        // its line end.
        Say(o_.versionError ? std::string("qxrsp_d2_ver_err,\r\n")
                            : "qxrsp_d2_ver_ok," + o_.boardName + o_.nameEnd);
    } else if (command.rfind("qxcmd_d1_load ", 0) == 0) {
        long loadParam = 0;
        long size = 0;
        // Both numbers must parse, or the command gets neither a transfer nor an answer. The size
        // is just recorded; it does not limit the transfer.
        if (std::sscanf(command.c_str(), "qxcmd_d1_load %ld %ld", &loadParam, &size) == 2) {
            ReceiveModule(static_cast<int32_t>(loadParam), static_cast<int32_t>(size));
            // After a vanish Interrupted is not called, and *next keeps the Stop that Serve
            // started with.
            if (vanished_.load() || Interrupted(next)) {
                *leave = true;
            }
        }
    } else if (command == "qxcmd_d1_reset") {
        if (o_.answerReset) {
            Say("qxrsp_d2_reset_ok\r\n");
        }
        // The board restarts; its boot ROM asks for a daemon again.
        *next = Outcome::Continue;
        *leave = true;
    }
}

void MasterBoard::ReceiveModule(int32_t loadParam, int32_t size) {
    int module = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Added before the transfer, so a failed one leaves an entry too. The module number is the
        // new count, which runs on across resets.
        record_.modules.push_back({loadParam, size, {}, false});
        module = static_cast<int>(record_.modules.size());
    }
    XmodemReceiverOptions x;
    x.startRepeatMs = o_.startRepeatMs;
    x.startTimeoutMs = kModuleStartTimeoutMs;
    x.stop = &interrupt_;
    if (module == o_.nakModule) {
        x.nakBlock = 1;
        x.nakTimes = 1 << 30;
    }
    x.onBlock = [this, module](int index, const uint8_t*, size_t) {
        if (o_.onBlock) {
            o_.onBlock(module, index);
        }
        if (module == o_.vanishModule && index == o_.vanishBlock) {
            vanished_ = true;
            interrupt_ = true;
            port_->Vanish();
        }
    };
    XmodemReceiveResult r = ReceiveXmodem(*port_, x);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        MasterBoardModule& m = record_.modules.back();
        m.data = std::move(r.data);
        m.complete = r.ok;
    }
    if (!r.ok || module == o_.silentLoadModule) {
        return;
    }
    // Sleeps in slices so that an interrupt cuts the wait short: 120 ms becomes 50, 50 and 20.
    for (int left = o_.flashMs; left > 0 && !interrupt_.load(); left -= kSliceMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kSliceMs)));
    }
    // mutex_ is not held here, so the callback may call Record.
    if (o_.beforeLoadAnswer) {
        o_.beforeLoadAnswer(module);
    }
    Say("qxrsp_d2_load_ok\r\n");
}

}  // namespace qxv
