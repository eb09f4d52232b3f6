// The slave engine's TCP path: one 112-byte handshake record each way with the
// receiver's upgrade service, then the package streamed in 65535-byte chunks.

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/run_log.h"
#include "core/text.h"
#include "engines/upgrade_worker.h"
#include "net/bounded_transfer.h"
#include "net/socket_comm.h"
#include "package/package_format.h"
#include "package/product.h"

namespace qxv {

namespace {

constexpr int kRecordSize = 112;
constexpr uint32_t kRecordMagic = 0x0A0B0C0D;
constexpr uint32_t kRecordRequest = 1;
constexpr uint32_t kRecordReply = 2;
constexpr size_t kModelOffset = 4;
constexpr size_t kModelField = 24;
constexpr size_t kTypeOffset = 36;
constexpr size_t kWordOffset = 40;
constexpr size_t kWordField = 24;
constexpr size_t kSizeOffset = 108;
constexpr size_t kChunkSize = 65535;

// A receiver that accepted the connection may never answer or may lose power: every wait
// on it is bounded.
constexpr int kReplyBudgetMs = 20000;    // the whole reply record
constexpr int kStreamStallMs = 30000;    // a chunk send without progress
constexpr int kDeliveryStallMs = 30000;  // the receiver acknowledging the last bytes

constexpr const char* kRebootWord = "REBOOT_UPDATED";
constexpr const char* kRebootReply = "REBOOT_UPDATED_QX_RSP";
constexpr const char* kPlainWord = "QX_VX_TCP";
constexpr const char* kPlainReply = "QX_VX_TCP_QX_RSP";

}  // namespace

void CQX_Config_Thread_Zephra_As_Slave::RunTcp() {
    bool result = true;
    const std::string ip = settings.receiverIp;
    const std::string port = settings.receiverPort;
    std::FILE* file = nullptr;
    uint64_t size = 0;
    uint64_t total = 0;
    int32_t chunks = 0;

    // Connect first and judge it later, so a missing file is reported before an
    // unreachable receiver.
    const bool connected = tcpLink != nullptr && !StopRequested() && tcpLink->Connect(ip, port);
    // A stop that came while Connect ran found nothing to close; close it here.
    if (connected && StopRequested()) {
        tcpLink->Disconnect();
    }

    auto fail = [this, &result](const std::string& line) {
        ShowAndLog(line);
        result = false;
    };

    [&] {
        // The path is opened as given, as validation opened it: re-encoding it for the
        // locale would lose a non-ASCII name under a locale such as C.
        file = std::fopen(settings.packagePath.c_str(), "rb");
        if (file == nullptr) {
            fail(Format("failed to open file %s\n", settings.packagePath.c_str()));
            return;
        }
        // Chunks are far larger than a stdio buffer: reading straight into the chunk
        // saves a copy and a system call per chunk.
        std::setvbuf(file, nullptr, _IONBF, 0);
        std::fseek(file, 0, SEEK_END);
        const off_t end = ftello(file);
        std::fseek(file, 0, SEEK_SET);
        size = end > 0 ? static_cast<uint64_t>(end) : 0;
        SetProgressRange(static_cast<int32_t>(size / kChunkSize + 1));
        SetProgressPos(0);

        if (!connected) {
            fail("TCP Connect to Receiver failed!");
            return;
        }
        EnableStart(false);
        if (size == 0) {
            // A package always has a header; an empty file is no upgrade at all.
            fail(Format("Firmware file %s is empty!", settings.packagePath.c_str()));
            return;
        }

        uint8_t record[kRecordSize] = {};
        const std::string model =
            settings.product != nullptr ? EncodeLocaleText(settings.product->model) : std::string();
        if (model.size() > kModelFieldMax) {
            fail(Format("Model %s is too long for the handshake record (at most %zu bytes)!",
                        settings.product->model.c_str(), kModelFieldMax));
            return;
        }
        const char* word = settings.rebootAfterUpgrade ? kRebootWord : kPlainWord;
        const char* expected = settings.rebootAfterUpgrade ? kRebootReply : kPlainReply;
        WriteLe32(record, kRecordMagic);
        std::memcpy(record + kModelOffset, model.data(), model.size());
        WriteLe32(record + kTypeOffset, kRecordRequest);
        std::memcpy(record + kWordOffset, word, std::strlen(word));
        WriteLe32(record + kSizeOffset, static_cast<uint32_t>(size));
        if (tcpLink->Send(record, kRecordSize, -1) != kRecordSize) {
            fail("Connection testing , TCP wrote to recevier: " + ip + " on port " + port +
                 " Failed!\r\n");
            return;
        }

        // TCP keeps no record boundaries: the reply may come in several pieces.
        uint8_t reply[kRecordSize] = {};
        const int got = ReceiveWhole(*tcpLink, reply, kRecordSize, kReplyBudgetMs);
        const bool accepted =
            got == kRecordSize && ReadLe32(reply) == kRecordMagic &&
            ReadLe32(reply + kTypeOffset) == kRecordReply &&
            FieldText(reinterpret_cast<const char*>(reply + kWordOffset), kWordField) == expected;
        if (!accepted) {
            fail("TCP Connecting Reading test failed!\r\n");
            return;
        }
        ShowAndLog("Connection established with recevier: " + ip + " on port " + port + "\r\n");

        std::vector<uint8_t> chunk(kChunkSize);
        while (!std::feof(file)) {
            const size_t n = std::fread(chunk.data(), 1, kChunkSize, file);
            if (std::ferror(file)) {
                fail("Read Firmware file failed!");
                return;
            }
            const int sent = SendWhole(*tcpLink, chunk.data(), static_cast<int>(n), kStreamStallMs);
            if (sent < 0 || static_cast<size_t>(sent) != n) {
                fail("Update FW writing failed!\r\n");
                return;
            }
            ++chunks;
            SetProgressPos(chunks);
            total += static_cast<uint64_t>(sent);
        }
        // Sent only means that this computer's system took the bytes. The package is the
        // receiver's once its TCP acknowledged all of them, with no reset on the way.
        if (!WaitAcknowledged(*tcpLink, kDeliveryStallMs)) {
            fail("Update FW writing failed!\r\n");
            return;
        }
        EnableStart(true);
        if (total != size) {
            result = false;
        }
    }();

    ShowAndLog(result ? "\r\nUpdating done successfully!!!\r\n"
                      : "\r\nUpdating done Failed!!!\r\n");
    if (file != nullptr) {
        std::fclose(file);
    }
    if (tcpLink != nullptr) {
        tcpLink->Disconnect();
    }
    EnableStart(true);
    MarkRunEnded(result);
}

}  // namespace qxv
