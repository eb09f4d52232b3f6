// The check of the receiver's handshake reply over TCP: whatever came back, whole or cut
// short. One reply never answers both request words.
//
// Input: the reply as received.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engines/handshake_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> reply(data, size);
    const bool plain = qxv::HandshakeReplyAccepted(reply, false);
    const bool reboot = qxv::HandshakeReplyAccepted(reply, true);
    if (plain && reboot) {
        std::abort();
    }
    if ((plain || reboot) && size != static_cast<size_t>(qxv::kHandshakeRecordSize)) {
        std::abort();
    }
    return 0;
}
