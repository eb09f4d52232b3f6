/*
 * Composes the progress bar in an off-screen image and copies that image to the window. Message()
 * is the entry for numbered messages: it paints, steps the marquee, or passes the number on to
 * AnswerProgressMessage(). Paint() does the composing, with positions from the pixel geometry
 * functions, and paintEvent() mostly just copies the result. The two share surface_ and
 * surfaceStale_: a resize marks the image stale, and the next paintEvent() composes it anew before
 * copying.
 */
#include "ui/window/text_progress_ctrl.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "ui/window/mem_dc.h"

namespace qxv::qt {

namespace {

PixelRect ToPixels(const QRect& r) {
    // The far edges come from left plus width because QRect::right() is one less: left 2 and width
    // 10 give 12 here, where right() says 11.
    return PixelRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect FromPixels(const PixelRect& r) {
    // A band whose edges cross gets size 0, so isEmpty() reports it as absent.
    return QRect(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
}

}  // namespace

ProgressBands ComputeProgressBands(const QRect& inside, double f, bool vertical, bool marquee,
                                   int marqueeBlock) {
    const PixelBands bands =
        ComputePixelBands(ToPixels(inside), f, vertical, marquee, marqueeBlock);
    return ProgressBands{FromPixels(bands.before), FromPixels(bands.filled),
                         FromPixels(bands.after)};
}

QPoint ProgressTextOrigin(const QRect& inside, int tw, int th, bool vertical, int alignment) {
    const PixelPoint origin = PixelTextOrigin(ToPixels(inside), tw, th, vertical, alignment);
    return QPoint(origin.x, origin.y);
}

// Red sits in the lowest byte, the reverse of QRgb: 0x0000FF is red and 0x00FF00 is green. Bits
// above the lower 24 are ignored.
QColor ColorFromRef(uint32_t ref) {
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

uint32_t ColorToRef(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
           (static_cast<uint32_t>(color.blue()) << 16);
}

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QWidget(parent) {
    // The control paints every pixel itself; nothing is erased underneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    marqueeTimer_.setTimerType(Qt::PreciseTimer);
    // The timer takes the same path as a kWmTimer message sent from outside; the 1 is the id that
    // Message() checks.
    connect(&marqueeTimer_, &QTimer::timeout, this, [this] { Message(kWmTimer, 1, 0); });
}

CTextProgressCtrl::~CTextProgressCtrl() = default;

uint32_t CTextProgressCtrl::SystemColour(ProgressColour which) const {
    QPalette::ColorRole role = QPalette::Base;
    switch (which) {
        case ProgressColour::kBar:
            role = QPalette::Highlight;
            break;
        case ProgressColour::kBack:
            role = QPalette::Button;
            break;
        case ProgressColour::kText:
            role = QPalette::WindowText;
            break;
        // Keeps the Base role set above, so text over the bar has the colour of a text field's
        // background.
        case ProgressColour::kBarText:
            break;
    }
    return ColorToRef(palette().color(QPalette::Active, role));
}

void CTextProgressCtrl::SetMarquee(bool on, int periodMs) {
    if (on) {
        style_ |= kPbsMarquee;
        // Periods below 10 ms are raised to 10, as the desktop's window timers do; a
        // zero period would otherwise fire on every pass of the event loop.
        marqueeTimer_.start(std::max(periodMs, 10));
    } else {
        marqueeTimer_.stop();
        style_ &= ~kPbsMarquee;
    }
}

intptr_t CTextProgressCtrl::Message(unsigned message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case kWmEraseBkgnd:
            return 1;
        case kWmPaint:
            Paint();
            // Paint() has only renewed the image; update() schedules the paintEvent() that brings
            // it to the screen.
            update();
            return 0;
        case kWmTimer:
            if (wParam == 1) {
                MarqueeStep();
            }
            return 0;
        default: {
            bool handled = false;
            return AnswerProgressMessage(*this, message, wParam, lParam, handled);
        }
    }
}

void CTextProgressCtrl::RedrawNow() {
    // Composed even while hidden, so Surface() is current without a visible window.
    Paint();
    if (isVisible()) {
        repaint();
    }
}

void CTextProgressCtrl::Paint() {
    // Leaves before surfaceStale_ is cleared, so a resized control tries again at its next
    // paintEvent().
    if (RangeIsEmpty()) {
        return;  // the last image stays
    }
    surfaceStale_ = false;
    const qreal ratio = devicePixelRatioF();
    // The image is kept in device pixels: a 200 by 20 control at ratio 1.5 needs 300 by 30.
    // Setting the ratio on the image lets the drawing below stay in widget coordinates.
    if (surface_.size() != size() * ratio) {
        surface_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        surface_.setDevicePixelRatio(ratio);
        surface_.fill(palette().color(QPalette::Button));
    }
    QPainter target(&surface_);
    // Declared after target, so it is destroyed first, while the painter it was given still
    // exists.
    CMemDC dc(&target, this);
    QPainter& p = *dc.painter();

    const QColor bar = ColorFromRef(Resolved(ProgressColour::kBar));
    const QColor back = ColorFromRef(Resolved(ProgressColour::kBack));
    const QColor text = ColorFromRef(Resolved(ProgressColour::kText));
    const QColor barText = ColorFromRef(Resolved(ProgressColour::kBarText));
    p.setFont(font());

    // A flat sunken border: a shadow line outside, a face-coloured line inside it.
    QRect inside = rect();
    p.setPen(Qt::NoPen);
    p.fillRect(inside, palette().color(QPalette::Active, QPalette::Dark));
    inside.adjust(1, 1, -1, -1);
    p.fillRect(inside, palette().color(QPalette::Active, QPalette::Button));
    inside.adjust(1, 1, -1, -1);
    // The two border lines take 4 pixels from each dimension: 200 by 14 leaves 196 by 10, and a
    // control 4 pixels high leaves nothing to fill.
    if (inside.isEmpty()) {
        return;
    }

    const double f = Fraction();
    const bool vertical = (style_ & kPbsVertical) != 0;
    if (vertical && !verticalFontMade_) {
        verticalFont = font();
        verticalFontMade_ = true;
    }
    const ProgressBands bands =
        ComputeProgressBands(inside, f, vertical, IsMarquee(), MarqueeBlock());
    if (!bands.before.isEmpty()) {
        p.fillRect(bands.before, back);
    }
    p.fillRect(bands.filled, bar);
    p.fillRect(bands.after, back);

    QString caption = windowTitle();
    if (ShowsPercent()) {
        caption = QString::asprintf("%d%%", ProgressPercent(f));
    }
    if (caption.isEmpty()) {
        return;
    }
    const QFont& textFont = vertical ? verticalFont : font();
    const QFontMetrics fm(textFont);
    const int tw = fm.horizontalAdvance(caption);
    const int th = fm.height();
    const QPoint origin = ProgressTextOrigin(inside, tw, th, vertical, Alignment());
    p.setFont(textFont);
    p.setBackgroundMode(Qt::TransparentMode);
    // The whole caption is drawn again for each band at the same origin, and the clip keeps only
    // that band's share, so the colour can change in the middle of a character. The clip is set
    // before translate() and rotate() because the bands are in unturned widget coordinates.
    auto drawIn = [&](const QRect& band, const QColor& colour) {
        p.save();
        p.setClipRect(band & inside);
        p.setPen(colour);
        p.translate(origin);
        if (vertical) {
            p.rotate(-90.0);  // the text runs upwards from its origin
        }
        // drawText() expects the baseline, while the origin is the text's top, hence the ascent.
        p.drawText(0, fm.ascent(), caption);
        p.restore();
    };
    if (!bands.before.isEmpty()) {
        drawIn(bands.before, text);
    }
    drawIn(bands.filled, barText);
    drawIn(bands.after, text);
}

void CTextProgressCtrl::paintEvent(QPaintEvent*) {
    if (surfaceStale_) {
        Paint();
    }
    QPainter p(this);
    // Paint() has not made an image yet, for instance because the range has been empty since
    // creation.
    if (surface_.isNull()) {
        p.fillRect(rect(), palette().color(QPalette::Button));
        return;
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, surface_);
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event) {
    // Only marks the image; composing waits for paintEvent(), so several resizes in a row cost one
    // Paint().
    if (surface_.size() != event->size() * devicePixelRatioF()) {
        surfaceStale_ = true;
    }
    QWidget::resizeEvent(event);
}

}  // namespace qxv::qt
