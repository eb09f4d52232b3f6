#pragma once
// Waits on a CSocketComm with budgets counted through the current sleeper
// (core/sleeper.h), so a test's instant sleeper runs a budget of seconds out at once.
// Each wait blocks on the socket itself, in slices no longer than a sleeper's pause, so
// it ends as soon as its condition holds, and as soon as the connection is given up: a
// Disconnect from another thread (Stop, Exit) releases it at once.

#include "net/socket_comm.h"

namespace qxv {

// How a bounded wait on the link ended.
enum class LinkWait {
    kDone,      // it came to its goal
    kTimedOut,  // its budget ran out without progress
    kFailed,    // the peer closed or reset the connection, the link failed or was given up
};

// Receives until size bytes have come, however the peer's TCP cut them. Ends early when
// the peer closes, the link fails or budgetMs of waiting have passed. Returns the bytes
// received (size when whole).
int ReceiveWhole(CSocketComm& link, void* buffer, int size, int budgetMs);

// Sends length bytes in as many sends as the link takes them, waiting on the socket
// while it is full. Ends early when the link fails or no byte was taken for stallMs.
// Returns the bytes sent (length when whole); *end (may be null) says why it ended.
int SendWhole(CSocketComm& link, const void* data, int length, int stallMs,
              LinkWait* end = nullptr);

// Waits until the peer's TCP has acknowledged every byte sent. False when the link
// failed (a reset, an error, given up) or the unacknowledged bytes did not shrink for
// stallMs; *end (may be null) tells the two apart. The peer closing its side of the
// connection is no failure.
bool WaitAcknowledged(CSocketComm& link, int stallMs, LinkWait* end = nullptr);

// Half-closes the connection and gives the peer graceMs to object: false when it resets
// the connection (or the link fails) within that time. A peer that closes cleanly ends
// the grace at once; one that stays silent for all of it is no failure either.
bool HalfCloseWithGrace(CSocketComm& link, int graceMs);

// Half-closes the connection and waits up to budgetMs for the peer to close its side:
// kDone when it closed cleanly (so its application read the stream to its end: one
// that leaves bytes unread resets the connection), kFailed on a reset or a failed link,
// kTimedOut when it stayed open. For a system that does not tell what the peer
// acknowledged, the peer's close is the one proof that it took the stream.
LinkWait HalfCloseAwaitingClose(CSocketComm& link, int budgetMs);

}  // namespace qxv
