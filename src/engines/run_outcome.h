#pragma once
// How an upgrade run ended, in a form that owners can act on without reading the lines
// the engine showed: the verdict, the step that failed and what the system said.

#include <chrono>
#include <cstdint>
#include <string>

#include "net/connect_failure.h"

namespace qxv {

enum class RunVerdict {
    kNotFinished,  // no run yet, or still running
    kSucceeded,
    kFailed,
    kStopped,  // the owner asked the run to stop and it took its failure ending
};

// The steps a run can fail in. The serial steps come first, then the TCP steps.
enum class RunStep {
    kNone,
    kOpenPort,       // the serial device did not open (see portError, portSystemText)
    kReadPackage,    // the package could not be opened, was empty or could not be read
    kLinkLost,       // the serial device failed under the run (unplugged, powered off)
    kBootPrompt,     // master: no boot prompt after the reset request
    kSendDaemon,     // master: the daemon program's transfer
    kDaemonCheck,    // master: the daemon program did not confirm it runs
    kProductCheck,   // master: the board's product name is not the package's
    kSendModule,     // master: a module's load command or transfer
    kModuleAnswer,   // master: the board did not confirm a module
    kResetBoard,     // master: the reset command or its answer
    kProgressTimer,  // slave: the progress follower could not start
    kAwaitUpdater,   // slave: the board did not come up in its updater
    kSendPackage,    // slave: the package's transfer
    kVerdict,        // slave: the board reported failure or nothing
    kConnect,        // TCP: no connection to the receiver
    kHandshake,      // TCP: the handshake record was not sent or not answered
    kStream,         // TCP: the package could not be sent
    kUnsupportedLink,
    kPowerCycle,  // slave: waiting for the operator to power-cycle the board (no failure)
    kStartBoard,  // the board's run could not be started (no thread to run it on)
};

// A short English name of the step ("open-port", "boot-prompt", ...), for logs and
// machine-readable output.
const char* RunStepName(RunStep step);

// How the package's stream to a TCP receiver failed.
enum class StreamFailure {
    kNone,
    kPeerClosed,       // the receiver closed or reset the connection (after bytesSent bytes)
    kStalled,          // no byte went for the stall budget (waitBudgetMs)
    kNotAcknowledged,  // every byte went, but the last ones were not acknowledged in time
    // Every byte went, on a system that does not tell what the receiver acknowledged, and
    // the receiver did not close the connection after the end of the stream in time.
    kUnconfirmed,
};

struct RunOutcome {
    RunVerdict verdict = RunVerdict::kNotFinished;
    RunStep failedStep = RunStep::kNone;
    // The last line the run reported before its failure ending; empty after success.
    std::string failingLine;
    // The same line in English, for a face that shows English (empty when it has none).
    std::string failingLineEnglish;
    // For kOpenPort: the driver's error code and the system's reason.
    int32_t portError = 0;
    std::string portSystemText;
    // The budget of the wait that ran out, in milliseconds; 0 when no wait ran out.
    int32_t waitBudgetMs = 0;
    // For a failed product check: the package's product name and the board's answer.
    std::string packageProduct;
    std::string boardProduct;
    // For kConnect: why the connection was not made.
    ConnectFailure connectFailure = ConnectFailure::kNone;
    // For kStream: how the stream failed.
    StreamFailure streamFailure = StreamFailure::kNone;
    // A command word that could not be written to the board (without its line end);
    // empty when every command went out.
    std::string unwrittenCommand;
    // The system refused a file, a device or a socket because the process or the system
    // has too many files open.
    bool tooManyOpenFiles = false;

    // What the run moved: bytes in acknowledged XMODEM blocks (filling included) on a
    // serial link; on TCP the bytes the receiver acknowledged where this computer's
    // system tells, else the bytes handed to the connection (bytesConfirmed false).
    int64_t bytesSent = 0;
    // TCP: the bytes handed to the connection (this computer's system took them), and
    // whether bytesSent counts only bytes the receiver acknowledged.
    int64_t bytesHanded = 0;
    bool bytesConfirmed = true;
    int32_t blocksResent = 0;    // XMODEM blocks sent again
    int32_t answerTimeouts = 0;  // XMODEM answers (to a block or the EOT) that did not come
    std::chrono::microseconds duration{0};      // from the start command to the verdict
    std::chrono::microseconds transferTime{0};  // spent in transfers (XMODEM, the TCP stream)
};

}  // namespace qxv
