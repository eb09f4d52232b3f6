#include "session/slot_waiter.h"

#include <algorithm>

#include "engines/boot_words.h"

namespace qxv {

Said SlotWaitText(SlotWait wait) {
    switch (wait) {
        case SlotWait::kRemoval:
            return Say(TextId::kSlotAwaitRemoval);
        case SlotWait::kNextBoard:
            return Say(TextId::kSlotAwaitNext);
        case SlotWait::kNone:
            break;
    }
    return {};
}

const char* SlotWaitWord(SlotWait wait) {
    switch (wait) {
        case SlotWait::kRemoval:
            return "removal";
        case SlotWait::kNextBoard:
            return "next-board";
        case SlotWait::kNone:
            break;
    }
    return "";
}

std::vector<std::string> PowerUpWords(ProductFamily family) {
    switch (family) {
        case kFamilyMaster:
            return {kBootPrompt};
        case kFamilySlave:
            return {kUpdaterBanner, kBootLoaderBanner};
        default:
            return {};
    }
}

int32_t PowerUpRate(const ProductInfo& product) {
    // The master engine waits for the boot prompt at the communication rate; the slave
    // engine has switched to the download rate before the board boots.
    return product.family == kFamilyMaster ? product.commBaud : product.downloadBaud;
}

SlotWaiter::SlotWaiter(PortPresence& presence, SlotWaiterOptions options)
    : presence_(presence), options_(options) {}

void SlotWaiter::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
}

void SlotWaiter::Nudge() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        nudged_ = true;
    }
    wake_.notify_all();
}

bool SlotWaiter::Pause() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, options_.slice, [this] { return stopped_ || nudged_; });
    nudged_ = false;
    return !stopped_;
}

namespace {

// Boot words after a silence of at least the power-off gap: the silence is counted in
// slices that heard nothing, so it does not depend on how late a slice wakes.
class PowerUpSign {
  public:
    PowerUpSign(const std::vector<std::string>& words, int gapSlices)
        : words_(words), gapSlices_(gapSlices) {}

    // What one slice heard (nothing: count 0); true when it completes a power-up.
    bool Heard(const uint8_t* bytes, int count) {
        if (count <= 0) {
            if (quietSlices_ < gapSlices_) {
                ++quietSlices_;
            }
            if (quietSlices_ >= gapSlices_) {
                armed_ = true;  // off long enough: what comes now is a new power-up
                heard_.clear();
            }
            return false;
        }
        quietSlices_ = 0;
        if (!armed_) {
            return false;  // the same board still talking
        }
        heard_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
        for (const std::string& word : words_) {
            if (heard_.find(word) != std::string::npos) {
                return true;
            }
        }
        if (heard_.size() > 4096) {
            heard_.erase(0, heard_.size() - 64);
        }
        return false;
    }

  private:
    const std::vector<std::string>& words_;
    int gapSlices_;
    int quietSlices_ = 0;
    bool armed_ = false;  // a silence of the gap came since the verdict
    std::string heard_;
};

}  // namespace

bool SlotWaiter::AwaitNextBoard(const std::string& port, int32_t rate,
                                const std::vector<std::string>& powerUpWords,
                                const std::function<void(SlotWait)>& waiting) {
    const std::string board = presence_.Identity(port);
    SlotWait state = board.empty() ? SlotWait::kNextBoard : SlotWait::kRemoval;
    waiting(state);
    const auto sliceMs = std::max<int64_t>(1, options_.slice.count());
    PowerUpSign sign(powerUpWords,
                     static_cast<int>((options_.powerOffGap.count() + sliceMs - 1) / sliceMs));
    bool listening = false;
    bool next = false;
    while (Pause()) {
        const std::string now = presence_.Identity(port);
        if (state == SlotWait::kRemoval) {
            if (now.empty()) {
                if (listening) {
                    presence_.EndListening();
                    listening = false;
                }
                state = SlotWait::kNextBoard;
                waiting(state);
            } else if (now != board && presence_.Opens(port)) {
                next = true;  // another device under the name, without a gap seen
                break;
            } else if (!powerUpWords.empty()) {
                if (!listening) {
                    listening = presence_.Listen(port, rate);
                }
                uint8_t buffer[1024];
                const int n = listening ? presence_.Heard(buffer, sizeof buffer) : 0;
                if (n < 0) {
                    presence_.EndListening();
                    listening = false;
                    state = SlotWait::kNextBoard;  // the device went away under us
                    waiting(state);
                } else if (sign.Heard(buffer, n)) {
                    next = true;
                    break;
                }
            }
        } else if (!now.empty() && presence_.Opens(port)) {
            next = true;
            break;
        }
    }
    if (listening) {
        presence_.EndListening();
    }
    waiting(SlotWait::kNone);
    return next;
}

}  // namespace qxv
