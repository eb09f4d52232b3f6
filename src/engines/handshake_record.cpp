/*
 * Decides from the size, magic, type and word of a reply whether the receiver accepted the
 * handshake.
 */
#include "engines/handshake_record.h"

#include "core/text.h"
#include "package/package_format.h"

namespace qxv {

bool HandshakeReplyAccepted(std::span<const uint8_t> received, bool rebootAfterUpgrade) {
    // Must come first: the reads below use fixed offsets, up to byte 64, without checking the
    // length.
    if (received.size() != static_cast<size_t>(kHandshakeRecordSize)) {
        return false;
    }
    const uint8_t* reply = received.data();
    const char* expected = rebootAfterUpgrade ? kHandshakeRebootReply : kHandshakePlainReply;
    return ReadLe32(reply) == kHandshakeMagic &&
           ReadLe32(reply + kHandshakeTypeOffset) == kHandshakeReply &&
           FieldText(reinterpret_cast<const char*>(reply + kHandshakeWordOffset),
                     kHandshakeWordField) == expected;
}

}  // namespace qxv
