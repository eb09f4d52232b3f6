#pragma once
// A progress bar that paints itself: a flat sunken border, the bar, and a text (the
// percentage by default) drawn in one colour over the filled part and in another over
// the empty part, split exactly at the bar's edge. It keeps its own range, position,
// step and colours and is driven through Message(), with the message numbers the
// workers send (core/report_target.h), so a worker thread and a test drive it alike.
//
// The widget keeps the image of its last paint. Like a window on a desktop that does
// not redraw on its own, messages that store a value without repainting leave that
// image as it is until the next repaint.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "core/report_target.h"

namespace qxv {

// Messages the control answers, besides kPbmSetRange, kPbmSetPos, kPbmSetRange32 and
// kPbmSetBarColor.
inline constexpr unsigned kWmPaint = 0x000F;
inline constexpr unsigned kWmEraseBkgnd = 0x0014;
inline constexpr unsigned kWmTimer = 0x0113;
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

// The three bands of a paint. An empty rectangle means the band is absent.
struct ProgressBands {
    QRect before;  // marquee only: the empty part before the block
    QRect filled;  // the bar, or the marquee block
    QRect after;   // the empty part after the bar or the block
};

// The bands across the inside of the border for a filled fraction f (above 1 only in
// marquee mode). Bands never reach outside inside.
ProgressBands ComputeProgressBands(const QRect& inside, double f, bool vertical, bool marquee,
                                   int marqueeBlock);

// Where the text starts (its top-left before any turning) for a text of width tw and
// height th measured along the text.
QPoint ProgressTextOrigin(const QRect& inside, int tw, int th, bool vertical, int alignment);

// The percentage shown for a filled fraction: a half goes up.
int ProgressPercent(double f);

QColor ColorFromRef(uint32_t colorRef);
uint32_t ColorToRef(const QColor& color);

class CTextProgressCtrl : public QWidget {
    Q_OBJECT
  public:
    explicit CTextProgressCtrl(QWidget* parent = nullptr);
    ~CTextProgressCtrl() override;

    // The control's message entry point; returns what the message answers.
    intptr_t Message(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);

    uint32_t Style() const { return style_; }
    void SetStyle(uint32_t style) { style_ = style; }

    // The image the control shows: the result of its last paint.
    const QImage& Surface() const { return surface_; }

    // Shared by every control: the marquee block's direction, +1 or -1.
    static int32_t marqueeDirection;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool IsMarquee() const { return (style_ & kPbsMarquee) != 0; }
    int MarqueeCeiling() const;
    intptr_t SetPos(int32_t newPos);
    void RedrawNow();  // paints at once, then shows the new image
    void Paint();      // composes the image off-screen; nothing for an empty range
    void MarqueeStep();
    uint32_t Resolve(uint32_t colour, QPalette::ColorRole role) const;

    int32_t showPercent = 1;
    QFont verticalFont;
    bool verticalFontMade_ = false;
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

    uint32_t style_ = kPbsSmooth;
    QImage surface_;
    bool surfaceStale_ = true;  // the widget was resized or never painted
    QTimer marqueeTimer_;
};

}  // namespace qxv
