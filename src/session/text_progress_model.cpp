#include "session/text_progress_model.h"

#include "session/progress_geometry.h"

namespace qxv {

int32_t TextProgressModel::marqueeDirection = 1;

namespace {

int32_t Low16(intptr_t v) {
    return static_cast<int32_t>(v & 0xFFFF);
}
int32_t High16(intptr_t v) {
    return static_cast<int32_t>((v >> 16) & 0xFFFF);
}
intptr_t PackRange(int32_t low, int32_t high) {
    return static_cast<intptr_t>((static_cast<uint32_t>(low) & 0xFFFFu) |
                                 ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}

}  // namespace

uint32_t TextProgressModel::Resolved(ProgressColour which) const {
    uint32_t stored = kClrDefault;
    switch (which) {
        case ProgressColour::kBar:
            stored = barColour;
            break;
        case ProgressColour::kBack:
            stored = backColour;
            break;
        case ProgressColour::kText:
            stored = textColour;
            break;
        case ProgressColour::kBarText:
            stored = barTextColour;
            break;
    }
    return stored == kClrDefault ? SystemColour(which) : stored;
}

double TextProgressModel::Fraction() const {
    return static_cast<double>(position - rangeMin) / (rangeMax - rangeMin);
}

intptr_t TextProgressModel::SetPos(int32_t newPos) {
    const int32_t previous = position;
    const int32_t ceiling = IsMarquee() ? MarqueeCeiling(rangeMax, marqueeBlock) : rangeMax;
    if (newPos < rangeMin) {
        newPos = rangeMin;
    }
    if (newPos > ceiling) {
        newPos = ceiling;
    }
    position = newPos;
    RedrawNow();
    return previous;
}

void TextProgressModel::MarqueeStep() {
    if (marqueeDirection == 1 && position >= MarqueeCeiling(rangeMax, marqueeBlock)) {
        marqueeDirection = -1;
    } else if (marqueeDirection == -1 && position <= rangeMin) {
        marqueeDirection = 1;
    }
    SetPos(position + marqueeDirection);
}

intptr_t TextProgressModel::Answer(unsigned message, uintptr_t wParam, intptr_t lParam,
                                   bool& handled) {
    const auto wInt = static_cast<int32_t>(wParam);
    const auto lColour = static_cast<uint32_t>(lParam);
    // Values that repaint first: the stored value is seen from the next repaint on.
    auto storeAfterRepaint = [this](auto& member, auto value) {
        RedrawNow();
        const auto previous = member;
        member = value;
        return static_cast<intptr_t>(previous);
    };
    handled = true;
    switch (message) {
        case kPbmSetRange: {
            const intptr_t previous = PackRange(rangeMin, rangeMax);
            rangeMin = Low16(lParam);
            rangeMax = High16(lParam);
            return previous;
        }
        case kPbmSetPos:
            return SetPos(wInt);
        case kPbmDeltaPos:
            return SetPos(position + wInt);
        case kPbmSetStep: {
            const int32_t previous = step;
            step = wInt;
            return previous;
        }
        case kPbmStepIt: {
            int32_t next = position + step;
            if (next < rangeMin) {
                next = rangeMax - (rangeMin - next);
            } else if (next > rangeMax) {
                next = rangeMin + (next - rangeMax);
            }
            return SetPos(next);
        }
        case kPbmSetRange32: {
            const intptr_t previous = PackRange(rangeMin, rangeMax);
            rangeMin = wInt;
            rangeMax = static_cast<int32_t>(lParam);
            return previous;
        }
        case kPbmGetRange:
            if (lParam != 0) {
                auto* record = reinterpret_cast<ProgressRange*>(lParam);
                record->iLow = rangeMin;
                record->iHigh = rangeMax;
            }
            return wParam != 0 ? rangeMin : rangeMax;
        case kPbmGetPos:
            return position;
        case kPbmSetBarColor:
            return storeAfterRepaint(barColour, lColour);
        case kPbmSetMarquee:
            RedrawNow();
            showPercent = 0;
            SetMarquee(wParam != 0, static_cast<int>(lParam));
            return static_cast<intptr_t>(wParam);
        case kPbmGetBkColor:
            return Resolved(ProgressColour::kBack);
        case kPbmGetBarColor:
            return Resolved(ProgressColour::kBar);
        case TPC_SETTEXTCOLOUR:
            return storeAfterRepaint(textColour, lColour);
        case TPC_GETTEXTCOLOUR:
            return Resolved(ProgressColour::kText);
        case TPC_SETBARTEXTCOLOUR:
            return storeAfterRepaint(barTextColour, lColour);
        case TPC_GETBARTEXTCOLOUR:
            return Resolved(ProgressColour::kBarText);
        case TPC_SHOWPERCENT:
            return storeAfterRepaint(showPercent, wInt);
        case TPC_SETALIGNMENT:
            return storeAfterRepaint(alignment, wInt);
        case TPC_SETMARQUEEBLOCK:
            RedrawNow();
            marqueeBlock = wInt;
            return marqueeBlock;
        case kPbmSetBkColor:
            return storeAfterRepaint(backColour, lColour);
        default:
            handled = false;
            return 0;
    }
}

}  // namespace qxv
