/*
 * Translates numbered window messages into calls on the TextProgressModel passed in, and squeezes
 * each outcome into one integer. Nothing is stored here, so the model holds all state between
 * messages. RangeMessageFor works in the opposite direction: it builds a range message that
 * AnswerProgressMessage decodes back to 0..max.
 */
#include "session/progress_messages.h"

namespace qxv {

namespace {

int32_t Low16(intptr_t v) {
    return static_cast<int32_t>(v & 0xFFFF);
}
// Masking after the shift drops copied sign bits, so an upper half of 0xFFFF reads as 65535, not
// -1, even where intptr_t has 32 bits.
int32_t High16(intptr_t v) {
    return static_cast<int32_t>((v >> 16) & 0xFFFF);
}
// Keeps the low 16 bits of each bound: a high of 100000 comes back as 34464. Full bounds need
// kPbmGetRange with a pointer.
intptr_t PackRange(ProgressRange range) {
    return static_cast<intptr_t>((static_cast<uint32_t>(range.iLow) & 0xFFFFu) |
                                 ((static_cast<uint32_t>(range.iHigh) & 0xFFFFu) << 16));
}

}  // namespace

RangeMessage RangeMessageFor(int32_t max) {
    // 100 becomes lParam 6553600 (100 << 16), leaving a minimum of 0 in the low half; 65536 or a
    // negative max takes the 32-bit message.
    if (max >= 0 && max <= 0xFFFF) {
        return {kPbmSetRange, 0, static_cast<intptr_t>(max) << 16};
    }
    return {kPbmSetRange32, 0, max};
}

intptr_t AnswerProgressMessage(TextProgressModel& model, unsigned message, uintptr_t wParam,
                               intptr_t lParam, bool& handled) {
    // Signed, so a negative delta survives its trip through the unsigned wParam.
    const auto wInt = static_cast<int32_t>(wParam);
    const auto lColour = static_cast<uint32_t>(lParam);
    handled = true;
    switch (message) {
        case kPbmSetRange:
            return PackRange(model.SetRange(Low16(lParam), High16(lParam)));
        case kPbmSetPos:
            return model.SetPos(wInt);
        case kPbmDeltaPos:
            return model.DeltaPos(wInt);
        case kPbmSetStep:
            return model.SetStep(wInt);
        case kPbmStepIt:
            return model.StepIt();
        case kPbmSetRange32:
            return PackRange(model.SetRange(wInt, static_cast<int32_t>(lParam)));
        case kPbmGetRange:
            // A non-zero lParam is used as an address and must point to a writable ProgressRange.
            // The return value carries one bound only: low for a non-zero wParam, else high.
            if (lParam != 0) {
                *reinterpret_cast<ProgressRange*>(lParam) = model.Range();
            }
            return wParam != 0 ? model.Range().iLow : model.Range().iHigh;
        case kPbmGetPos:
            return model.Pos();
        case kPbmSetBarColor:
            return model.SetColour(ProgressColour::kBar, lColour);
        case kPbmSetMarquee:
            model.SetMarqueeMode(wParam != 0, static_cast<int>(lParam));
            // Echoes the caller's wParam, not anything read from the model.
            return static_cast<intptr_t>(wParam);
        case kPbmGetBkColor:
            return model.Resolved(ProgressColour::kBack);
        case kPbmGetBarColor:
            return model.Resolved(ProgressColour::kBar);
        case TPC_SETTEXTCOLOUR:
            return model.SetColour(ProgressColour::kText, lColour);
        case TPC_GETTEXTCOLOUR:
            return model.Resolved(ProgressColour::kText);
        case TPC_SETBARTEXTCOLOUR:
            return model.SetColour(ProgressColour::kBarText, lColour);
        case TPC_GETBARTEXTCOLOUR:
            return model.Resolved(ProgressColour::kBarText);
        case TPC_SHOWPERCENT:
            return model.SetShowPercent(wInt);
        case TPC_SETALIGNMENT:
            return model.SetAlignment(wInt);
        case TPC_SETMARQUEEBLOCK:
            return model.SetMarqueeBlock(wInt);
        case kPbmSetBkColor:
            return model.SetColour(ProgressColour::kBack, lColour);
        default:
            handled = false;
            return 0;
    }
}

}  // namespace qxv
