/*
 * Keeps the progress bar's numbers and colours and applies the rules for changing them; the
 * derived face does the painting. StepIt() and MarqueeStep() work out a position and pass it to
 * SetPos(), which limits it and repaints. The setters for looks repaint before they store, so
 * their new value waits for a later repaint.
 */
#include "session/text_progress_model.h"

#include "session/progress_geometry.h"

namespace qxv {

int32_t TextProgressModel::marqueeDirection = 1;

uint32_t TextProgressModel::Resolved(ProgressColour which) const {
    const uint32_t stored = colours[static_cast<int>(which)];
    return stored == kClrDefault ? SystemColour(which) : stored;
}

// Callers should rule out an empty range with RangeIsEmpty() first, since equal ends would divide
// by zero.
double TextProgressModel::Fraction() const {
    return static_cast<double>(position - rangeMin) / (rangeMax - rangeMin);
}

ProgressRange TextProgressModel::SetRange(int32_t low, int32_t high) {
    const ProgressRange previous = Range();
    rangeMin = low;
    rangeMax = high;
    return previous;
}

int32_t TextProgressModel::SetPos(int32_t newPos) {
    const int32_t previous = position;
    // In marquee mode the position is that of a moving block, so its upper limit comes from the
    // block's size as well as the range.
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

int32_t TextProgressModel::SetStep(int32_t newStep) {
    const int32_t previous = step;
    step = newStep;
    return previous;
}

int32_t TextProgressModel::StepIt() {
    int32_t next = position + step;
    if (next < rangeMin) {
        // The overshoot is carried to the other end. With a range of 0 to 100 and a step of 10, 95
        // goes to 105 and then to 5; with a step of -10, 5 goes to -5 and then to 95. Landing
        // exactly on an end does not wrap.
        next = rangeMax - (rangeMin - next);
    } else if (next > rangeMax) {
        next = rangeMin + (next - rangeMax);
    }
    return SetPos(next);
}

void TextProgressModel::SetMarqueeMode(bool on, int periodMs) {
    RedrawNow();
    showPercent = 0;
    SetMarquee(on, periodMs);
}

void TextProgressModel::MarqueeStep() {
    // The turn is decided before the move, so the block leaves an end on the very step that finds
    // it there.
    if (marqueeDirection == 1 && position >= MarqueeCeiling(rangeMax, marqueeBlock)) {
        marqueeDirection = -1;
    } else if (marqueeDirection == -1 && position <= rangeMin) {
        marqueeDirection = 1;
    }
    SetPos(position + marqueeDirection);
}

uint32_t TextProgressModel::SetColour(ProgressColour which, uint32_t colour) {
    RedrawNow();
    uint32_t& member = colours[static_cast<int>(which)];
    const uint32_t previous = member;
    member = colour;
    return previous;
}

int32_t TextProgressModel::SetShowPercent(int32_t show) {
    RedrawNow();
    const int32_t previous = showPercent;
    showPercent = show;
    return previous;
}

int32_t TextProgressModel::SetAlignment(int32_t newAlignment) {
    RedrawNow();
    const int32_t previous = alignment;
    alignment = newAlignment;
    return previous;
}

int32_t TextProgressModel::SetMarqueeBlock(int32_t percent) {
    RedrawNow();
    marqueeBlock = percent;
    return marqueeBlock;
}

}  // namespace qxv
