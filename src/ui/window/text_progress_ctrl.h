#pragma once
// A progress bar that paints itself: a flat sunken border, the bar, and a text (the
// percentage by default) drawn in one colour over the filled part and in another over
// the empty part, split exactly at the bar's edge. It keeps its own range, position,
// step and colours (TextProgressModel); the window drives it through the model's
// operations, and Message() answers the control's window messages
// (session/progress_messages.h) for whoever addresses it by number.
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

#include "session/progress_geometry.h"
#include "session/progress_messages.h"
#include "session/text_progress_model.h"

namespace qxv::qt {

// The window messages the control answers besides the progress messages of
// TextProgressModel.
inline constexpr unsigned kWmPaint = 0x000F;
inline constexpr unsigned kWmEraseBkgnd = 0x0014;
inline constexpr unsigned kWmTimer = 0x0113;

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

QColor ColorFromRef(uint32_t colorRef);
uint32_t ColorToRef(const QColor& color);

class CTextProgressCtrl : public QWidget, public TextProgressModel {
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

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // TextProgressModel
    void RedrawNow() override;  // paints at once, then shows the new image
    bool IsMarquee() const override { return (style_ & kPbsMarquee) != 0; }
    void SetMarquee(bool on, int periodMs) override;
    uint32_t SystemColour(ProgressColour which) const override;

  private:
    void Paint();  // composes the image off-screen; nothing for an empty range

    QFont verticalFont;
    bool verticalFontMade_ = false;
    uint32_t style_ = kPbsSmooth;
    QImage surface_;
    bool surfaceStale_ = true;  // the widget was resized or never painted
    QTimer marqueeTimer_;
};

}  // namespace qxv::qt
