#pragma once
// The text progress bar's window messages, decoded onto its typed operations: for a
// face whose control is addressed by message numbers (the Win32 window procedure, and
// the Qt control's Message() that stands in for it).

#include <cstdint>

#include "session/text_progress_model.h"

namespace qxv {

inline constexpr unsigned kPbmSetRange = 1025;  // lParam: low 16 bits min, high 16 bits max
inline constexpr unsigned kPbmSetPos = 1026;    // wParam: position
inline constexpr unsigned kPbmDeltaPos = 1027;
inline constexpr unsigned kPbmSetStep = 1028;
inline constexpr unsigned kPbmStepIt = 1029;
inline constexpr unsigned kPbmSetRange32 = 1030;  // wParam: min, lParam: max
inline constexpr unsigned kPbmGetRange = 1031;
inline constexpr unsigned kPbmGetPos = 1032;
inline constexpr unsigned kPbmSetBarColor = 1033;  // lParam: 0x00BBGGRR colour
inline constexpr unsigned kPbmSetMarquee = 1034;
inline constexpr unsigned kPbmGetBkColor = 1038;
inline constexpr unsigned kPbmGetBarColor = 1039;
inline constexpr unsigned kPbmSetBkColor = 8193;
inline constexpr unsigned TPC_SETTEXTCOLOUR = 1126;
inline constexpr unsigned TPC_GETTEXTCOLOUR = 1127;
inline constexpr unsigned TPC_SETBARTEXTCOLOUR = 1128;
inline constexpr unsigned TPC_GETBARTEXTCOLOUR = 1129;
inline constexpr unsigned TPC_SHOWPERCENT = 1130;
inline constexpr unsigned TPC_SETALIGNMENT = 1131;
inline constexpr unsigned TPC_SETMARQUEEBLOCK = 1132;

// The range message for 0..max: the 16-bit one when max fits in 16 bits, else the
// 32-bit one, so that a large package keeps a true range.
struct RangeMessage {
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
};
RangeMessage RangeMessageFor(int32_t max);

// Answers one of the messages above on model; handled is false for any other message
// (the face's own: paint, erase, timer). kPbmGetRange fills the ProgressRange that a
// non-zero lParam points to.
intptr_t AnswerProgressMessage(TextProgressModel& model, unsigned message, uintptr_t wParam,
                               intptr_t lParam, bool& handled);

}  // namespace qxv
