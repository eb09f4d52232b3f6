// The slave engine's TCP path: one 112-byte handshake record each way with the
// receiver's upgrade service, then the package streamed in 65535-byte chunks.

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/text.h"
#include "engines/handshake_record.h"
#include "engines/run_explanation.h"
#include "engines/run_package.h"
#include "engines/slave_engine.h"
#include "net/bounded_transfer.h"
#include "net/socket_comm.h"
#include "package/package_format.h"
#include "package/package_image.h"
#include "package/product.h"

namespace qxv {

namespace {

constexpr size_t kChunkSize = 65535;

// A receiver that accepted the connection may never answer or may lose power: every wait
// on it is bounded.
constexpr int kReplyBudgetMs = 20000;  // the whole reply record
static_assert(kReplyBudgetMs == kHandshakeWaitSeconds * 1000, "the window names this wait");
constexpr int kStreamStallMs = 30000;    // a chunk send without progress
constexpr int kDeliveryStallMs = 30000;  // the receiver acknowledging the last bytes
// After the last acknowledgement the connection is half-closed and the receiver gets
// this long to reset it: its system acknowledges what its application may still refuse.
constexpr int kDeliveryGraceMs = 1000;

}  // namespace

struct CQX_Config_Thread_Zephra_As_Slave::TcpRun {
    bool connected = false;
    std::shared_ptr<const PackageImage> package;  // streamed from memory, chunk by chunk
};

bool CQX_Config_Thread_Zephra_As_Slave::RunTcp() {
    TcpRun run;
    EnterStep(RunStep::kConnect);
    // Connect first and judge it later, so a missing file is reported before an
    // unreachable receiver.
    run.connected = tcpLink != nullptr && !StopRequested() &&
                    tcpLink->Connect(settings.receiverIp, settings.receiverPort);
    // A stop that came while Connect ran found nothing to close; close it here.
    if (run.connected && StopRequested()) {
        tcpLink->Disconnect();
    }

    const bool result = OpenTcpPackage(run) && Handshake(run) && StreamPackage(run);
    ShowAndLog(result ? "\r\nUpdating done successfully!!!\r\n"
                      : "\r\nUpdating done Failed!!!\r\n");
    run.package.reset();
    // The socket client is the owner's and serves its next run: this run lets go of the
    // connection before Start can begin another one on it.
    if (tcpLink != nullptr) {
        tcpLink->Disconnect();
    }
    EnableStart(true);
    return result;
}

bool CQX_Config_Thread_Zephra_As_Slave::OpenTcpPackage(TcpRun& run) {
    // A path is opened as given, as validation opened it: re-encoding it for the locale
    // would lose a non-ASCII name under a locale such as C.
    PackageReadError why;
    run.package = RunPackage(settings, &why);
    if (run.package == nullptr) {
        if (why.outOfFiles) {
            NoteTooManyOpenFiles();
        }
        ShowAndLog(NotOpened(why) ? Format("failed to open file %s\n", settings.packagePath.c_str())
                                  : std::string("Read Firmware file failed!"));
        return Fail(RunStep::kReadPackage);
    }
    SetProgressRange(static_cast<int32_t>(run.package->Size() / kChunkSize + 1));
    SetProgressPos(0);

    if (!run.connected) {
        if (tcpLink != nullptr) {
            NoteConnectFailure(tcpLink->LastConnectFailure());
            if (tcpLink->LastConnectFailure() == ConnectFailure::kOutOfFiles) {
                NoteTooManyOpenFiles();
            }
        }
        ShowAndLog("TCP Connect to Receiver failed!");
        return Fail(RunStep::kConnect);
    }
    EnableStart(false);
    if (run.package->Size() == 0) {
        // A package always has a header; an empty file is no upgrade at all.
        ShowAndLog(Format("Firmware file %s is empty!", settings.packagePath.c_str()));
        return Fail(RunStep::kReadPackage);
    }
    return true;
}

bool CQX_Config_Thread_Zephra_As_Slave::Handshake(TcpRun& run) {
    EnterStep(RunStep::kHandshake);
    const std::string& ip = settings.receiverIp;
    const std::string& port = settings.receiverPort;
    uint8_t record[kHandshakeRecordSize] = {};
    const std::string model =
        settings.product != nullptr ? EncodeLocaleText(settings.product->model) : std::string();
    if (model.size() > kModelFieldMax) {
        ShowAndLog(Format("Model %s is too long for the handshake record (at most %zu bytes)!",
                          settings.product->model.c_str(), kModelFieldMax));
        return Fail(RunStep::kHandshake);
    }
    const char* word = settings.rebootAfterUpgrade ? kHandshakeRebootWord : kHandshakePlainWord;
    WriteLe32(record, kHandshakeMagic);
    std::memcpy(record + kHandshakeModelOffset, model.data(), model.size());
    WriteLe32(record + kHandshakeTypeOffset, kHandshakeRequest);
    std::memcpy(record + kHandshakeWordOffset, word, std::strlen(word));
    WriteLe32(record + kHandshakeSizeOffset, static_cast<uint32_t>(run.package->Size()));
    if (tcpLink->Send(record, kHandshakeRecordSize, -1) != kHandshakeRecordSize) {
        ShowAndLog("Connection testing , TCP wrote to recevier: " + ip + " on port " + port +
                   " Failed!\r\n");
        return Fail(RunStep::kHandshake);
    }

    // TCP keeps no record boundaries: the reply may come in several pieces.
    uint8_t reply[kHandshakeRecordSize] = {};
    const int got = ReceiveWhole(*tcpLink, reply, kHandshakeRecordSize, kReplyBudgetMs);
    if (got >= 0 && got < kHandshakeRecordSize) {
        NoteWaitBudget(kReplyBudgetMs);
    }
    if (!HandshakeReplyAccepted(std::span(reply, got > 0 ? static_cast<size_t>(got) : 0),
                                settings.rebootAfterUpgrade)) {
        ShowAndLog("TCP Connecting Reading test failed!\r\n");
        return Fail(RunStep::kHandshake);
    }
    ShowAndLog("Connection established with recevier: " + ip + " on port " + port + "\r\n");
    return true;
}

// The package in chunks of 65535 bytes, one progress step each; a length that is a
// whole number of chunks ends with an empty one, as the progress range counts it.
bool CQX_Config_Thread_Zephra_As_Slave::StreamPackage(TcpRun& run) {
    EnterStep(RunStep::kStream);
    TransferTiming timing(*this);
    const std::span<const uint8_t> bytes = run.package->Bytes();
    const uint64_t size = bytes.size();
    MutableMeter().bytesTotal = static_cast<int64_t>(size);
    int32_t chunks = 0;
    for (uint64_t offset = 0; offset <= size; offset += kChunkSize) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunkSize, size - offset));
        const uint8_t* chunk = bytes.data() + offset;
        LinkWait end = LinkWait::kDone;
        const int sent =
            want > 0 ? SendWhole(*tcpLink, chunk, static_cast<int>(want), kStreamStallMs, &end) : 0;
        MutableMeter().streamBytes += std::max(sent, 0);
        if (sent != static_cast<int>(want)) {
            return StreamFailed(end == LinkWait::kTimedOut, StreamFailure::kStalled,
                                kStreamStallMs);
        }
        SetProgressPos(++chunks);
    }
    // Sent only means that this computer's system took the bytes.
    if (!tcpLink->TellsAcknowledged()) {
        // A system that does not tell what the receiver acknowledged: the end of the
        // stream is announced and the receiver's clean close, once it has read to that
        // end, is the proof (one that leaves bytes unread resets the connection).
        const LinkWait end = HalfCloseAwaitingClose(*tcpLink, kDeliveryStallMs);
        if (end != LinkWait::kDone) {
            return StreamFailed(end == LinkWait::kTimedOut, StreamFailure::kUnconfirmed,
                                kDeliveryStallMs);
        }
        NoteTcpDelivery(true);
        return true;
    }
    // The package is the receiver's once its TCP acknowledged all of them, with no reset
    // on the way.
    LinkWait end = LinkWait::kDone;
    if (!WaitAcknowledged(*tcpLink, kDeliveryStallMs, &end)) {
        return StreamFailed(end == LinkWait::kTimedOut, StreamFailure::kNotAcknowledged,
                            kDeliveryStallMs);
    }
    // Its application may still give up on what its system took: the end of the stream
    // is announced, and a reset within the grace fails the run.
    if (!HalfCloseWithGrace(*tcpLink, kDeliveryGraceMs)) {
        return StreamFailed(false, StreamFailure::kPeerClosed, 0);
    }
    NoteTcpDelivery(false);
    return true;
}

void CQX_Config_Thread_Zephra_As_Slave::NoteTcpDelivery(bool delivered) {
    const int64_t handed = Meter().streamBytes.load();
    // The handshake record went first on the same stream.
    int64_t acknowledged = delivered ? handed + kHandshakeRecordSize : tcpLink->AcknowledgedBytes();
    if (acknowledged >= 0) {
        acknowledged = std::clamp<int64_t>(acknowledged - kHandshakeRecordSize, 0, handed);
    }
    NoteStreamDelivery(handed, acknowledged);
}

// A wait that ran out is the receiver's silence; anything else is the receiver (or a
// stop) ending the connection. A link that does not tell its acknowledgements fails for
// want of the receiver's close either way.
bool CQX_Config_Thread_Zephra_As_Slave::StreamFailed(bool timedOut, StreamFailure silence,
                                                     int budgetMs) {
    NoteTcpDelivery(false);
    if (timedOut) {
        NoteWaitBudget(budgetMs);
        NoteStreamFailure(silence);
    } else {
        NoteStreamFailure(StreamFailure::kPeerClosed);
    }
    ShowAndLog("Update FW writing failed!\r\n");
    return Fail(RunStep::kStream);
}

}  // namespace qxv
