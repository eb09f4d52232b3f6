#pragma once
// Why a connection to a receiver was not made, so that an owner can say what to try.

namespace qxv {

enum class ConnectFailure {
    kNone,
    kRefused,         // the host answered that nothing listens on the port
    kNoAnswer,        // no answer within the wait (host off, wrong address, filtered)
    kNameUnresolved,  // the host name did not resolve to an address
    kOutOfFiles,      // no socket: the process or the system has too many files open
    kOther,           // no socket, no route, a connection already held, given up
};

}  // namespace qxv
