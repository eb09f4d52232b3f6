#pragma once
// The text progress bar without drawing, for every face: its range, position, step,
// colours, text settings and marquee block, and the operations that change them. A face
// derives from it, paints from its state and supplies what needs its window: an
// immediate repaint, the marquee style and timer, and the system's colours. A face whose
// control is driven by window messages decodes them with session/progress_messages.h.

#include <cstdint>

namespace qxv {

// Style bits the control reads at each paint.
inline constexpr uint32_t kPbsSmooth = 0x01;
inline constexpr uint32_t kPbsVertical = 0x04;
inline constexpr uint32_t kPbsMarquee = 0x08;

// Colours are 0x00BBGGRR values; this marker stands for the matching system colour.
inline constexpr uint32_t kClrDefault = 0xFF000000;

struct ProgressRange {
    int32_t iLow;
    int32_t iHigh;
};

// The four colours of a paint, and the system colour each stands for by default: the
// highlight, the button face, the window text and the window.
enum class ProgressColour { kBar, kBack, kText, kBarText };

class TextProgressModel {
  public:
    virtual ~TextProgressModel() = default;

    // Each setter returns the previous value. "Repaints first" means the control paints
    // its old state at once and the new value is seen from the next repaint on.
    ProgressRange SetRange(int32_t low, int32_t high);  // no repaint, position not clamped
    ProgressRange Range() const { return {rangeMin, rangeMax}; }
    int32_t SetPos(int32_t newPos);  // clamped, then repainted at once
    int32_t DeltaPos(int32_t delta) { return SetPos(position + delta); }
    int32_t Pos() const { return position; }
    int32_t SetStep(int32_t newStep);  // no repaint
    int32_t StepIt();                  // by the step, wrapping round at either end
    // Repaints first, turns the percentage off, and the marquee on (with its timer's
    // period) or off.
    void SetMarqueeMode(bool on, int periodMs);
    // One step of the marquee timer: the block moves by one and turns at either end.
    void MarqueeStep();
    // Stored colours (kClrDefault for the system colour); each repaints first.
    uint32_t SetColour(ProgressColour which, uint32_t colour);
    int32_t SetShowPercent(int32_t show);        // repaints first
    int32_t SetAlignment(int32_t newAlignment);  // repaints first
    int32_t SetMarqueeBlock(int32_t percent);    // repaints first; returns the new value

    // A stored colour, or the system colour it stands for.
    uint32_t Resolved(ProgressColour which) const;
    // The range is empty: nothing is drawn, the last image stays.
    bool RangeIsEmpty() const { return rangeMin >= rangeMax; }
    // How much of the range the position fills (above 1 only in marquee mode).
    double Fraction() const;
    // The text: the percentage, or the control's own text when the percentage is off.
    bool ShowsPercent() const { return showPercent != 0; }
    int32_t Alignment() const { return alignment; }
    int32_t MarqueeBlock() const { return marqueeBlock; }

    // Shared by every control: the marquee block's direction, +1 or -1.
    static int32_t marqueeDirection;

  protected:
    // Paints the whole control now, with the values stored so far.
    virtual void RedrawNow() = 0;
    // The control's marquee style.
    virtual bool IsMarquee() const = 0;
    // Turns the marquee style and its timer (periodMs) on or off.
    virtual void SetMarquee(bool on, int periodMs) = 0;
    virtual uint32_t SystemColour(ProgressColour which) const = 0;

  private:
    int32_t showPercent = 1;
    // barColour, backColour, textColour, barTextColour, in ProgressColour's order.
    uint32_t colours[4] = {kClrDefault, kClrDefault, kClrDefault, kClrDefault};
    int32_t alignment = 1;
    int32_t position = 0;
    int32_t step = 10;
    int32_t rangeMin = 0;
    int32_t rangeMax = 100;
    int32_t marqueeBlock = 20;
};

}  // namespace qxv
