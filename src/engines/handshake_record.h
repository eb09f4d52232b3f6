#pragma once
// The 112-byte handshake record that the slave engine and the receiver's upgrade service
// exchange over TCP before the package is streamed: the tool's request, and the reply
// that decides whether the receiver takes the package.

#include <cstddef>
#include <cstdint>
#include <span>

namespace qxv {

inline constexpr int kHandshakeRecordSize = 112;
inline constexpr uint32_t kHandshakeMagic = 0x0A0B0C0D;  // offset 0
inline constexpr size_t kHandshakeModelOffset = 4;       // the model, zero-terminated
inline constexpr size_t kHandshakeModelField = 24;
inline constexpr size_t kHandshakeTypeOffset = 36;
inline constexpr uint32_t kHandshakeRequest = 1;
inline constexpr uint32_t kHandshakeReply = 2;
inline constexpr size_t kHandshakeWordOffset = 40;  // the word, zero-terminated
inline constexpr size_t kHandshakeWordField = 24;
inline constexpr size_t kHandshakeSizeOffset = 108;  // the package's length (request)

// The request's word, and the word the receiver answers it with.
inline constexpr const char* kHandshakeRebootWord = "REBOOT_UPDATED";
inline constexpr const char* kHandshakeRebootReply = "REBOOT_UPDATED_QX_RSP";
inline constexpr const char* kHandshakePlainWord = "QX_VX_TCP";
inline constexpr const char* kHandshakePlainReply = "QX_VX_TCP_QX_RSP";

// Whether received (what came back, whole or not) is the receiver's acceptance: a whole
// record with the magic, the reply type and the answer to the request's word (the
// reboot word when rebootAfterUpgrade).
bool HandshakeReplyAccepted(std::span<const uint8_t> received, bool rebootAfterUpgrade);

}  // namespace qxv
