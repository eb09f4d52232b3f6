/*
 * Holds a conversation with the board over one serial driver. Open publishes the driver in an
 * atomic pointer and Release swaps it for null, so the methods between them load it once and
 * handle its absence. Listen collects what arrives in a bounded text, and WaitFor alternates
 * Listen with rests until a word, a stop or the spent budget ends it.
 */
#include "engines/board_link.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/sleeper.h"
#include "serial/serial_driver.h"

namespace qxv {

BoardLink::~BoardLink() {
    Release();
}

LinkOpenResult BoardLink::Open(const std::string& port, uint32_t baud) {
    Release();
    SerialConfig config;
    SetPortName(config, port);
    config.baudRate = baud;
    config.byteSize = 8;
    config.stopBits = 0;
    config.parity = 0;
    LinkOpenResult result;
    SerialDriver* driver = CreateSerialDriver(config);
    if (driver == nullptr) {
        return result;
    }
    result.created = true;
    driver->SetStopFlag(&stop_);
    driver->SetXmodemCounters(counters_);
    // Stored before the device is opened, so a driver that fails to open is still there for
    // Release to destroy.
    driver_ = driver;
    result.opened = driver->Open() != 0;
    if (!result.opened) {
        result.errorCode = driver->GetErrorCode();
        result.systemText = driver->LastSystemError();
    }
    return result;
}

void BoardLink::Release() {
    // The exchange hands the pointer to one caller only, so a second Release finds null instead of
    // the same driver.
    SerialDriver* driver = driver_.exchange(nullptr);
    ReleaseDriver(driver);
    received.clear();
    std::memset(readBuffer, 0, sizeof readBuffer);
}

bool BoardLink::Say(std::string_view word) {
    SerialDriver* driver = driver_.load();
    return driver != nullptr && driver->Write(reinterpret_cast<const uint8_t*>(word.data()),
                                              static_cast<uint32_t>(word.size())) != 0;
}

std::string_view BoardLink::Listen(bool* quiet) {
    SerialDriver* driver = driver_.load();
    std::memset(readBuffer, 0, sizeof readBuffer);
    const int n = driver != nullptr ? driver->Read(readBuffer, sizeof readBuffer) : 0;
    *quiet = n <= 0;
    if (n <= 0) {
        return {};
    }
    const char* text = reinterpret_cast<const char*>(readBuffer);
    // The view points into readBuffer and lasts until the next Listen or Release. A read that
    // starts with a zero byte gives an empty chunk with *quiet false.
    const std::string_view chunk(text, strnlen(text, static_cast<size_t>(n)));
    received.append(chunk);
    // For example, 65000 bytes plus a chunk of 1000 pass the limit of 65536: the oldest 61904 go
    // and 4096 stay.
    if (received.size() > kHeardLimit) {
        received.erase(0, received.size() - kHeardTail);
    }
    return chunk;
}

Heard BoardLink::WaitFor(const char* okWord, const char* failWord, int budgetMs,
                         const std::function<void(std::string_view)>& onChunk, std::string* heard) {
    // Words heard before the call must not answer this wait.
    received.clear();
    rests_.Restart();
    const auto finish = [this, heard](Heard result) {
        if (heard != nullptr) {
            *heard = received;
        }
        received.clear();
        return result;
    };
    for (;;) {
        bool quiet = true;
        const std::string_view chunk = Listen(&quiet);
        if (!quiet && onChunk) {
            onChunk(chunk);
        }
        // The search covers all the collected text, so a word split over two reads is found. It
        // comes before the stop and budget checks, so an answer in the last poll counts, and
        // okWord wins when both words are there.
        if (received.find(okWord) != std::string::npos) {
            return finish(Heard::kOk);
        }
        if (failWord != nullptr && received.find(failWord) != std::string::npos) {
            return finish(Heard::kFail);
        }
        if (StopRequested()) {
            return finish(Heard::kStopped);
        }
        if (budgetMs > 0) {
            budgetMs -= kPollMs;
            if (budgetMs <= 0) {
                return finish(Heard::kNothing);
            }
        }
        // The polls a quiet line leaves empty change nothing above but the budget: the
        // rests up to the next input may be one wait on the port (see RestQuietly).
        const int rests = budgetMs > 0 ? (budgetMs + kPollMs - 1) / kPollMs : INT32_MAX;
        int passed = 1;
        if (quiet) {
            passed = RestQuietly(kPollMs, rests);
        } else {
            Rest(false, kPollMs);
        }
        // The next round takes one kPollMs itself, so only the other rests are charged here. A
        // budget of 25 is 15 after the first poll, which allows 2 rests; if both pass, it drops to
        // 5 and the next poll ends the wait.
        if (budgetMs > 0) {
            budgetMs -= kPollMs * (passed - 1);
        }
    }
}

bool BoardLink::Pause(int ms) const {
    // A run of its own, since this const method cannot advance rests_. A pause of 120 ms sleeps
    // 50, 50 and 20.
    SleepRun slices;
    for (int left = ms; left > 0; left -= kPauseSliceMs) {
        if (StopRequested()) {
            return false;
        }
        slices.Sleep(std::min(left, kPauseSliceMs));
    }
    // Catches a stop asked during the last slice; for ms of 0 or less it is the only check.
    return !StopRequested();
}

int BoardLink::RestQuietly(int ms, int rests) {
    SerialDriver* driver = driver_.load();
    if (driver == nullptr) {
        rests_.Sleep(ms);
        return 1;
    }
    // Not passed on: WaitFor learns of input from its next Listen.
    bool input = false;
    return driver->AwaitInput(rests_, ms, rests, &input);
}

void BoardLink::Rest(bool quiet, int ms) {
    SerialDriver* driver = driver_.load();
    if (quiet && driver != nullptr) {
        driver->PauseForInput(rests_, ms);
    } else {
        rests_.Sleep(ms);
    }
}

}  // namespace qxv
