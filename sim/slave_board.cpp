/*
 * Simulates a board that restarts into either a boot loader or an updater, as a state machine on
 * its own thread. Each stage function returns the stage to run next, and Run loops until one
 * returns kEnd or stop_ is set. On the usual path the application is told to reset, the boot
 * loader stores the settings that switch on productMode_, and the following boot runs the updater,
 * which takes an image by XMODEM, gives a verdict and returns to the application. Transcript,
 * events, image and counters are shared with other threads under mutex_; changed_ wakes WaitFor
 * when input or an event is recorded.
 */
#include "sim/slave_board.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "sim/xmodem_receiver.h"

namespace qxv {

namespace {

// The longest single wait in a read or a sleep, and so roughly how late the loops notice stop_ or
// a power cycle.
constexpr int kSliceMs = 50;
constexpr const char* kBootLoaderText =
    "\r\n\r\nU-Boot 2009.08 (simulated)\r\n\r\nCPU:   i.MX35 at 532 MHz\r\n"
    "Board: MX35 U-Boot\r\nDRAM:  128 MB\r\nHit any key to stop autoboot:  0\r\n";
constexpr const char* kBootLoaderPrompt = "MX35 U-Boot > ";
constexpr const char* kUpdaterBanner = "QuelLis Updating\r\n";
// A split banner's two writes are this far apart, far longer than one poll of the
// engine, so that they arrive in two reads.
constexpr int kSplitPauseMs = 200;

// Drops every '@' and '\r' wherever they stand, then the outer spaces; inner spaces stay. "@@ save
// \r" gives "save", and a line of nothing else gives an empty string.
std::string Trimmed(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c != '@' && c != '\r') {
            out += c;
        }
    }
    const size_t first = out.find_first_not_of(' ');
    const size_t last = out.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

}  // namespace

std::unique_ptr<SlaveBoard> SlaveBoard::Open(const SlaveBoardOptions& options,
                                             const std::string& linkPath) {
    std::unique_ptr<PtyPort> port = PtyPort::Open(linkPath);
    if (!port) {
        return nullptr;
    }
    return std::unique_ptr<SlaveBoard>(new SlaveBoard(std::move(port), options));
}

SlaveBoard::SlaveBoard(std::unique_ptr<PtyPort> port, const SlaveBoardOptions& options)
    : port_(std::move(port)), options_(options), productMode_(options.productMode) {}

SlaveBoard::~SlaveBoard() {
    Stop();
}

std::string SlaveBoard::PortName() const {
    return port_->LinkPath().empty() ? port_->DevicePath() : port_->LinkPath();
}

bool SlaveBoard::Start() {
    // A thread that ended by itself is still joinable, so Start refuses until Stop has joined it.
    if (thread_.joinable()) {
        return false;
    }
    // Cleared before the thread exists, or Run could end at once after an earlier Stop. The port,
    // the records and productMode_ carry over to the new run.
    stop_ = false;
    thread_ = std::thread(&SlaveBoard::Run, this);
    return true;
}

void SlaveBoard::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SlaveBoard::PowerCycle() {
    // Just a request: the application and the boot loader pick it up between reads. The updater
    // does not look at it, so one made during a transfer takes effect once the application runs
    // again.
    powerCycle_ = true;
}

std::string SlaveBoard::Transcript() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return transcript_;
}

int SlaveBoard::Boots() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boots_;
}

int SlaveBoard::ProductModeSetups() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return setups_;
}

bool SlaveBoard::ImageReceived() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return imageReceived_;
}

std::vector<uint8_t> SlaveBoard::Image() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return image_;
}

std::string SlaveBoard::LastEvent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.empty() ? std::string() : events_.back();
}

std::vector<std::string> SlaveBoard::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

// pred runs without mutex_ held, because getters such as Boots lock it themselves and a std::mutex
// must not be locked twice by one thread. At the deadline pred is asked a last time, and that
// answer is returned.
bool SlaveBoard::WaitFor(const std::function<bool(const SlaveBoard&)>& pred, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred(*this)) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            lock.unlock();
            return pred(*this);
        }
    }
    return true;
}

void SlaveBoard::Record(const uint8_t* data, int n) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Appended by count, so zero bytes are kept. n may be 0, as some loops pass on empty
        // reads; that adds nothing but still wakes the waiters.
        transcript_.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    }
    changed_.notify_all();
}

void SlaveBoard::Event(const std::string& what) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(what);
    }
    changed_.notify_all();
}

// Returns true when the full time has passed and false when stop_ cut it short, so callers can
// chain it with Say and quit on either. A pause of 120 ms sleeps about 50, 50 and 20.
bool SlaveBoard::Pause(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        std::this_thread::sleep_for(
            std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(kSliceMs)));
    }
    return false;
}

bool SlaveBoard::Say(const std::string& text) {
    return port_->Write(text.data(), text.size());
}

void SlaveBoard::Run() {
    if (options_.silent) {
        StayQuiet();
        return;
    }
    // The board starts as if already running, so this start is not counted in boots_.
    Stage stage = Stage::kApplication;
    while (!stop_.load() && stage != Stage::kEnd) {
        switch (stage) {
            case Stage::kApplication:
                stage = RunApplication();
                break;
            case Stage::kBoot:
                stage = Boot();
                break;
            case Stage::kEnd:
                break;
        }
    }
}

SlaveBoard::Stage SlaveBoard::RunApplication() {
    Event("application running");
    // The application restarts on "reset\r\n" once logging was stopped by "unlogall\r\n".
    std::string tail;
    bool unlogged = false;
    uint8_t buffer[256];
    while (!stop_.load()) {
        if (powerCycle_.exchange(false)) {
            return Stage::kBoot;
        }
        const int n = port_->Read(buffer, sizeof buffer, kSliceMs);
        if (n < 0) {
            return Stage::kEnd;
        }
        if (n == 0) {
            continue;
        }
        Record(buffer, n);
        tail.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        if (!unlogged) {
            // Erasing through the 10 bytes of "unlogall\r\n" makes only a later reset count. Both
            // may come in one read: "unlogall\r\nreset\r\n" leaves "reset\r\n" in tail, which the
            // next test finds.
            const size_t at = tail.find("unlogall\r\n");
            if (at != std::string::npos) {
                unlogged = true;
                tail.erase(0, at + 10);
            }
        }
        if (unlogged && tail.find("reset\r\n") != std::string::npos) {
            return Stage::kBoot;
        }
        // Trimmed after the searches. 64 bytes are more than the longest word sought, so one split
        // between two reads is still found.
        if (tail.size() > 64) {
            tail.erase(0, tail.size() - 64);
        }
    }
    return Stage::kEnd;
}

SlaveBoard::Stage SlaveBoard::Boot() {
    bool productMode = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++boots_;
        productMode = productMode_;
    }
    // This boot also answers a power cycle requested up to here, which would otherwise cause a
    // second one.
    powerCycle_ = false;
    // What was sent to the application before the restart is gone with it.
    port_->DiscardInput();
    Event("booting");
    return productMode ? RunUpdater() : RunBootLoader();
}

SlaveBoard::Stage SlaveBoard::RunBootLoader() {
    Event("boot loader");
    if (!Say(kBootLoaderText) || !Say(kBootLoaderPrompt)) {
        return Stage::kEnd;
    }
    // These last for one visit to the boot loader: a power cycle before "reset" loses them, even
    // after a save.
    bool bootDelayZero = false;
    bool silentSet = false;
    bool saved = false;
    std::string line;
    uint8_t buffer[256];
    while (!stop_.load()) {
        if (powerCycle_.exchange(false)) {
            return Stage::kBoot;
        }
        const int n = port_->Read(buffer, sizeof buffer, kSliceMs);
        if (n < 0) {
            return Stage::kEnd;
        }
        Record(buffer, n);
        for (int i = 0; i < n; ++i) {
            const char c = static_cast<char>(buffer[i]);
            if (c != '\n') {
                line += c;
                continue;
            }
            const std::string command = Trimmed(line);
            line.clear();
            if (command == "set bootdelay 0") {
                bootDelayZero = true;
            } else if (command == "set silent '1'") {
                silentSet = true;
            } else if (command == "save") {
                // Takes the settings as they are now. Their order is free, but one that is set
                // after the save needs another save.
                saved = bootDelayZero && silentSet;
                Say("Saving Environment to Flash...\r\n");
            } else if (command == "reset") {
                if (saved) {
                    // Takes effect in the next Boot, which reads productMode_ to choose the
                    // updater. Nothing here clears it again, so later boots go there too.
                    std::lock_guard<std::mutex> lock(mutex_);
                    productMode_ = true;
                    ++setups_;
                }
                Say("resetting ...\r\n");
                return Stage::kBoot;
            }
            // Other lines, empty ones included, just get a new prompt.
            Say(kBootLoaderPrompt);
        }
    }
    return Stage::kEnd;
}

SlaveBoard::Stage SlaveBoard::RunUpdater() {
    Event("updater");
    bool said = true;
    // In the variant with a zero byte, the length 17 (10 + 1 + 6) is given because a string built
    // from the bare literal would end at the zero.
    if (options_.splitBanner) {
        said = Say("QuelLis Up") && Pause(kSplitPauseMs) && Say("dating\r\n");
    } else if (options_.zeroInBanner) {
        // Whatever follows the zero byte in the same read is lost to the engine.
        said =
            Say(std::string("QuelLis Up\0dating", 17)) && Pause(kSplitPauseMs) && Say("dating\r\n");
    } else {
        said = Say(kUpdaterBanner);
    }
    if (!said || !Pause(kSliceMs)) {
        return Stage::kEnd;
    }

    XmodemReceiverOptions xmodem;
    xmodem.startRepeatMs = 1000;
    xmodem.stop = &stop_;
    if (options_.blockDelayMs > 0) {
        xmodem.onBlock = [this](int, const uint8_t*, size_t) { Pause(options_.blockDelayMs); };
    }
    XmodemReceiveResult result = ReceiveXmodem(*port_, xmodem);
    if (!result.ok) {
        Event("transfer failed: " + result.error);
        // After a failed transfer productMode_ is still set, so the next restart offers the
        // updater again.
        return stop_.load() ? Stage::kEnd : Stage::kApplication;
    }
    bool imageOk = true;
    if (!options_.expectedImage.empty()) {
        // The data may be longer than the expected image, since XMODEM fills up the last block:
        // 3000 bytes sent in blocks of 1024 arrive as 3072, and the first 3000 are compared. The
        // size test comes first to keep std::equal within the data.
        imageOk = result.data.size() >= options_.expectedImage.size() &&
                  std::equal(options_.expectedImage.begin(), options_.expectedImage.end(),
                             result.data.begin());
    }
    {
        // Stored after the comparison, which needs result.data, and before the "flashing" event,
        // so whoever waits for that event finds the image. A wrong image is stored as well.
        std::lock_guard<std::mutex> lock(mutex_);
        imageReceived_ = true;
        image_ = std::move(result.data);
    }
    Event("flashing");
    if (!Pause(options_.flashMs)) {
        return Stage::kEnd;
    }
    // Even kSucceed reports a failure when the image differs from the expected one. kNone writes
    // nothing and calls onQuiet instead.
    switch (options_.verdict) {
        case SlaveBoardOptions::Verdict::kSucceed:
            Say(imageOk ? "upgrade succeed\r\n" : "upgrade failed\r\n");
            break;
        case SlaveBoardOptions::Verdict::kFailed:
            Say("upgrade failed\r\n");
            break;
        case SlaveBoardOptions::Verdict::kNone:
            if (options_.onQuiet) {
                options_.onQuiet();
            }
            break;
    }
    Event("verdict given");
    return Stage::kApplication;
}

SlaveBoard::Stage SlaveBoard::StayQuiet() {
    Event("quiet");
    if (options_.onQuiet) {
        options_.onQuiet();
    }
    // Input is still read and recorded, so the driver's writes do not pile up in the line, but
    // nothing is ever answered.
    uint8_t buffer[1024];
    while (!stop_.load()) {
        const int n = port_->Read(buffer, sizeof buffer, kSliceMs);
        if (n < 0) {
            break;
        }
        Record(buffer, n);
    }
    return Stage::kEnd;
}

}  // namespace qxv
