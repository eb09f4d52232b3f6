#pragma once
// Low-latency reception on a Linux tty: USB serial adapters otherwise hand received
// bytes to the host in ticks of their latency timer (16 ms by default on common chips).

namespace qxv {

// Turns ASYNC_LOW_LATENCY on for the tty behind fd. True only when this call turned it
// on; false when it was on already, or the device has no such setting (a pseudo-terminal
// answers ENOTTY) or refused it. The device is used as it is in every false case.
bool EnableTtyLowLatency(int fd);

// Turns ASYNC_LOW_LATENCY off again (after EnableTtyLowLatency returned true).
void DisableTtyLowLatency(int fd);

}  // namespace qxv
