#pragma once
// The text progress bar without drawing, for every face: its range, position, step,
// colours, text settings and marquee block, and its answers to the progress messages
// (the numbers the workers send, core/report_target.h). A face derives from it, paints
// from its state and supplies what needs its window: an immediate repaint, the marquee
// style and timer, and the system's colours.

#include <cstdint>

#include "core/report_target.h"

namespace qxv {

// Messages the control answers, besides kPbmSetRange, kPbmSetPos, kPbmSetRange32 and
// kPbmSetBarColor.
inline constexpr unsigned kPbmDeltaPos = 1027;
inline constexpr unsigned kPbmSetStep = 1028;
inline constexpr unsigned kPbmStepIt = 1029;
inline constexpr unsigned kPbmGetRange = 1031;
inline constexpr unsigned kPbmGetPos = 1032;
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

// Style bits the control reads at each paint.
inline constexpr uint32_t kPbsSmooth = 0x01;
inline constexpr uint32_t kPbsVertical = 0x04;
inline constexpr uint32_t kPbsMarquee = 0x08;

// Colours are 0x00BBGGRR values; this marker stands for the matching system colour.
inline constexpr uint32_t kClrDefault = 0xFF000000;

// The record kPbmGetRange fills when lParam points to one.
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

    // Answers one of the messages above; handled is false for any other message (the
    // face's own: paint, erase, timer).
    intptr_t Answer(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled);
    // One step of the marquee timer: the block moves by one and turns at either end.
    void MarqueeStep();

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
    intptr_t SetPos(int32_t newPos);

    int32_t showPercent = 1;
    uint32_t barColour = kClrDefault;
    uint32_t backColour = kClrDefault;
    uint32_t textColour = kClrDefault;
    uint32_t barTextColour = kClrDefault;
    int32_t alignment = 1;
    int32_t position = 0;
    int32_t step = 10;
    int32_t rangeMin = 0;
    int32_t rangeMax = 100;
    int32_t marqueeBlock = 20;
};

}  // namespace qxv
