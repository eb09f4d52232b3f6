#pragma once
// The link over which the PC reaches a board: the receiver's TCP upgrade service, or a
// serial port. The numbers are those of the wizard's link page (its radio group).

#include <cstdint>

namespace qxv {

enum class Link : int32_t {
    kNone = -1,  // neither chosen (the wizard's link page before a choice)
    kTcp = 0,
    kCom = 1,
};

// The word the event stream and listings use: "tcp" or "serial" ("" for kNone).
inline const char* LinkWord(Link link) {
    switch (link) {
        case Link::kTcp:
            return "tcp";
        case Link::kCom:
            return "serial";
        case Link::kNone:
            break;
    }
    return "";
}

}  // namespace qxv
