#pragma once
// An XMODEM-1K receiver on the board's end of a pseudo-terminal, with scripted faults.
// Simulated boards call it after their own prompt; the tests use it to check what a
// sender puts on the wire.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/pty_port.h"

namespace qxv {

struct XmodemReceiverOptions {
    // true: ask for CRC mode with "C"; false: checksum mode with NAK.
    bool crcMode = true;
    // The start request is repeated this often until the first block comes.
    int startRepeatMs = 3000;
    // No first block within this time: give up.
    int startTimeoutMs = 60000;
    // Silence between frames longer than this counts as one failed try.
    int frameTimeoutMs = 10000;
    // Failed tries (bad frames, time-outs) allowed per block before giving up.
    int maxRetries = 20;
    // The byte that asks for a resend: NAK, or "C" as some boot loaders do.
    uint8_t resendByte = 0x15;
    // ACKs sent for the EOT (some boot loaders send two).
    int eotAcks = 1;

    // Scripted faults. Blocks are counted from 1 as they arrive for the first time;
    // 0 switches a fault off.
    int nakBlock = 0;                   // answer this block with the resend byte ...
    int nakTimes = 1;                   // ... this many times, then accept it
    int dropAckBlock = 0;               // store this block but lose its ACK once
    int neverAckBlock = 0;              // never answer this block (nor anything after it)
    int loneCanAtBlock = 0;             // answer this block with one CAN, then stay silent
    int cancelAtBlock = 0;              // answer this block with CAN CAN and stop
    bool cancelAtStart = false;         // send CAN CAN instead of the start request
    bool startAgainAfterFirst = false;  // send "C" once more before the first ACK
    bool silent = false;                // never send anything; only listen
    bool ackEot = true;                 // false: never answer the EOT

    // Raised by the owner to end the receiver (checked at least every 50 ms).
    const std::atomic<bool>* stop = nullptr;
    // Called with each new block (1-based index, its 1024 or 128 data bytes) before it
    // is ACKed; a board may sleep here like a slow flash.
    std::function<void(int index, const uint8_t* data, size_t size)> onBlock;
    // Called with true when a scripted silence begins and false when it ends, so that a
    // test can let the sender's budgets run out at once while nobody answers.
    std::function<void(bool silent)> onSilence;
};

struct XmodemReceiveResult {
    bool ok = false;
    std::vector<uint8_t> data;  // every accepted block whole, filling included
    int blocks = 0;
    std::string error;
    std::vector<uint8_t> wire;  // every byte that came from the sender, in order
};

// Runs the receiving side on port until the transfer ends, fails or is stopped.
XmodemReceiveResult ReceiveXmodem(PtyPort& port, const XmodemReceiverOptions& options = {});

}  // namespace qxv
