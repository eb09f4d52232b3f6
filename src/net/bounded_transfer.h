#pragma once
// Waits on a CSocketComm with budgets counted through the current sleeper
// (core/sleeper.h), so a test's instant sleeper runs a budget of seconds out at once.
// Each wait is cut into short slices and ends as soon as the connection is given up:
// a Disconnect from another thread (Stop, Exit) releases it at once.

#include "net/socket_comm.h"

namespace qxv {

// Receives until size bytes have come, however the peer's TCP cut them. Ends early when
// the peer closes, the link fails or budgetMs of waiting have passed. Returns the bytes
// received (size when whole).
int ReceiveWhole(CSocketComm& link, void* buffer, int size, int budgetMs);

// Sends length bytes in as many sends as the link takes them. Ends early when the link
// fails or no byte was taken for stallMs. Returns the bytes sent (length when whole).
int SendWhole(CSocketComm& link, const void* data, int length, int stallMs);

// Waits until the peer's TCP has acknowledged every byte sent. False when the link
// failed (a reset, an error, given up) or the unacknowledged bytes did not shrink for
// stallMs. The peer closing its side of the connection is no failure.
bool WaitAcknowledged(CSocketComm& link, int stallMs);

}  // namespace qxv
