#include "ui/window/text_progress_ctrl.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "ui/window/mem_dc.h"

namespace qxv {

int32_t CTextProgressCtrl::marqueeDirection = 1;

namespace {

// Rectangles from half-open spans [from, to); an inverted span is empty.
QRect SpanX(const QRect& in, int from, int to) {
    return QRect(from, in.top(), std::max(0, to - from), in.height());
}
QRect SpanY(const QRect& in, int from, int to) {
    return QRect(in.left(), from, in.width(), std::max(0, to - from));
}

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

ProgressBands ComputeProgressBands(const QRect& inside, double f, bool vertical, bool marquee,
                                   int marqueeBlock) {
    ProgressBands bands;
    const int L = inside.left();
    const int T = inside.top();
    const int R = L + inside.width();
    const int B = T + inside.height();
    const int length = vertical ? inside.height() : inside.width();
    const int blockLength = (length * marqueeBlock + 50) / 100;
    const int run = static_cast<int>(length * f);  // truncated towards zero
    if (!vertical) {
        if (!marquee) {
            const int end = std::clamp(L + run, L, R);
            bands.filled = SpanX(inside, L, end);
            bands.after = SpanX(inside, end, R);
            return bands;
        }
        int e = L + run;
        int s = e - blockLength;
        if (s > L) {
            bands.before = SpanX(inside, L, std::min(s, R));
        } else {
            s = L;
        }
        if (e < R) {
            bands.after = SpanX(inside, std::max(e, L), R);
        } else {
            e = R;
        }
        bands.filled = SpanX(inside, std::min(s, R), std::max(e, L));
        return bands;
    }
    if (!marquee) {
        const int top = std::clamp(B - run, T, B);
        bands.filled = SpanY(inside, top, B);
        bands.after = SpanY(inside, T, top);
        return bands;
    }
    int t = B - run;
    int b = t + blockLength;
    if (b < B) {
        bands.before = SpanY(inside, std::max(b, T), B);
    } else {
        b = B;
    }
    if (t > T) {
        bands.after = SpanY(inside, T, std::min(t, B));
    } else {
        t = T;
    }
    bands.filled = SpanY(inside, std::min(t, B), std::max(b, T));
    return bands;
}

QPoint ProgressTextOrigin(const QRect& inside, int tw, int th, bool vertical, int alignment) {
    const int L = inside.left();
    const int T = inside.top();
    const int R = L + inside.width();
    const int B = T + inside.height();
    const int W = inside.width();
    const int H = inside.height();
    if (!vertical) {
        int x = L + (W - tw) / 2;
        if (alignment == 0) {
            x = L + 2;
        } else if (alignment == 2) {
            x = R - tw - 3;
        }
        return QPoint(x, T + (H - th) / 2);
    }
    int y = T + (H - tw) / 2 + tw;
    if (alignment == 0) {
        y = B - 3;
    } else if (alignment == 2) {
        y = T + tw + 2;
    }
    return QPoint(L + (W - th) / 2, y);
}

int ProgressPercent(double f) {
    return static_cast<int>(f * 100.0 + 0.5);
}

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
    connect(&marqueeTimer_, &QTimer::timeout, this, [this] { Message(kWmTimer, 1, 0); });
}

CTextProgressCtrl::~CTextProgressCtrl() = default;

uint32_t CTextProgressCtrl::Resolve(uint32_t colour, QPalette::ColorRole role) const {
    if (colour == kClrDefault) {
        return ColorToRef(palette().color(QPalette::Active, role));
    }
    return colour;
}

int CTextProgressCtrl::MarqueeCeiling() const {
    return static_cast<int>(((marqueeBlock + 100.0) * rangeMax + 0.5) / 100.0);
}

intptr_t CTextProgressCtrl::SetPos(int32_t newPos) {
    const int32_t previous = position;
    const int32_t ceiling = IsMarquee() ? MarqueeCeiling() : rangeMax;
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

void CTextProgressCtrl::MarqueeStep() {
    const auto pos = static_cast<int32_t>(Message(kPbmGetPos));
    if (marqueeDirection == 1 && pos >= MarqueeCeiling()) {
        marqueeDirection = -1;
    } else if (marqueeDirection == -1 && pos <= rangeMin) {
        marqueeDirection = 1;
    }
    Message(kPbmSetPos, static_cast<uintptr_t>(pos + marqueeDirection), 0);
}

intptr_t CTextProgressCtrl::Message(unsigned message, uintptr_t wParam, intptr_t lParam) {
    const auto wInt = static_cast<int32_t>(wParam);
    const auto lColour = static_cast<uint32_t>(lParam);
    auto storeAfterRepaint = [this](auto& member, auto value) {
        RedrawNow();
        const auto previous = member;
        member = value;
        return static_cast<intptr_t>(previous);
    };
    switch (message) {
        case kWmEraseBkgnd:
            return 1;
        case kWmPaint:
            Paint();
            update();
            return 0;
        case kWmTimer:
            if (wParam == 1) {
                MarqueeStep();
            }
            return 0;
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
            return Message(kPbmSetPos, static_cast<uintptr_t>(next), 0);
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
            if (wParam != 0) {
                style_ |= kPbsMarquee;
                // Periods below 10 ms are raised to 10, as the desktop's window timers do;
                // a zero period would otherwise fire on every pass of the event loop.
                marqueeTimer_.start(std::max<int>(static_cast<int>(lParam), 10));
            } else {
                marqueeTimer_.stop();
                style_ &= ~kPbsMarquee;
            }
            return static_cast<intptr_t>(wParam);
        case kPbmGetBkColor:
            return Resolve(backColour, QPalette::Button);
        case kPbmGetBarColor:
            return Resolve(barColour, QPalette::Highlight);
        case TPC_SETTEXTCOLOUR:
            return storeAfterRepaint(textColour, lColour);
        case TPC_GETTEXTCOLOUR:
            return Resolve(textColour, QPalette::WindowText);
        case TPC_SETBARTEXTCOLOUR:
            return storeAfterRepaint(barTextColour, lColour);
        case TPC_GETBARTEXTCOLOUR:
            return Resolve(barTextColour, QPalette::Base);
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
            return 0;
    }
}

void CTextProgressCtrl::RedrawNow() {
    Paint();
    if (isVisible()) {
        repaint();
    }
}

void CTextProgressCtrl::Paint() {
    if (rangeMin >= rangeMax) {
        return;  // the last image stays
    }
    surfaceStale_ = false;
    const qreal ratio = devicePixelRatioF();
    if (surface_.size() != size() * ratio) {
        surface_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        surface_.setDevicePixelRatio(ratio);
        surface_.fill(palette().color(QPalette::Button));
    }
    QPainter target(&surface_);
    CMemDC dc(&target, this);
    QPainter& p = *dc.painter();

    const QColor bar = ColorFromRef(Resolve(barColour, QPalette::Highlight));
    const QColor back = ColorFromRef(Resolve(backColour, QPalette::Button));
    const QColor text = ColorFromRef(Resolve(textColour, QPalette::WindowText));
    const QColor barText = ColorFromRef(Resolve(barTextColour, QPalette::Base));
    p.setFont(font());

    // A flat sunken border: a shadow line outside, a face-coloured line inside it.
    QRect inside = rect();
    p.setPen(Qt::NoPen);
    p.fillRect(inside, palette().color(QPalette::Active, QPalette::Dark));
    inside.adjust(1, 1, -1, -1);
    p.fillRect(inside, palette().color(QPalette::Active, QPalette::Button));
    inside.adjust(1, 1, -1, -1);
    if (inside.isEmpty()) {
        return;
    }

    const double f = static_cast<double>(position - rangeMin) / (rangeMax - rangeMin);
    const bool vertical = (style_ & kPbsVertical) != 0;
    if (vertical && !verticalFontMade_) {
        verticalFont = font();
        verticalFontMade_ = true;
    }
    const ProgressBands bands =
        ComputeProgressBands(inside, f, vertical, IsMarquee(), marqueeBlock);
    if (!bands.before.isEmpty()) {
        p.fillRect(bands.before, back);
    }
    p.fillRect(bands.filled, bar);
    p.fillRect(bands.after, back);

    QString caption = windowTitle();
    if (showPercent != 0) {
        caption = QString::asprintf("%d%%", ProgressPercent(f));
    }
    if (caption.isEmpty()) {
        return;
    }
    const QFont& textFont = vertical ? verticalFont : font();
    const QFontMetrics fm(textFont);
    const int tw = fm.horizontalAdvance(caption);
    const int th = fm.height();
    const QPoint origin = ProgressTextOrigin(inside, tw, th, vertical, alignment);
    p.setFont(textFont);
    p.setBackgroundMode(Qt::TransparentMode);
    auto drawIn = [&](const QRect& band, const QColor& colour) {
        p.save();
        p.setClipRect(band & inside);
        p.setPen(colour);
        p.translate(origin);
        if (vertical) {
            p.rotate(-90.0);  // the text runs upwards from its origin
        }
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
    if (surface_.isNull()) {
        p.fillRect(rect(), palette().color(QPalette::Button));
        return;
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, surface_);
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event) {
    if (surface_.size() != event->size() * devicePixelRatioF()) {
        surfaceStale_ = true;
    }
    QWidget::resizeEvent(event);
}

}  // namespace qxv
