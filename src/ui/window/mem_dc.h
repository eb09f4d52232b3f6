#pragma once
// An off-screen drawing surface for one paint: everything is drawn into a bitmap the
// size of the target's clip box, which is copied onto the target in one block when the
// object goes away, so the target never shows a half-drawn image.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <memory>

class QWidget;

namespace qxv::qt {

class CMemDC {
  public:
    // target: the painter of the surface that receives the image; window: the widget
    // being painted, which decides the background (may be null).
    CMemDC(QPainter* target, const QWidget* window);
    ~CMemDC();  // copies the image onto the target
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // Where to draw, in the target's coordinates.
    QPainter* painter() { return offscreen ? &memPainter_ : target; }
    QPainter* operator->() { return painter(); }
    const QRect& Rect() const { return rect; }
    bool IsOffscreen() const { return offscreen; }

  private:
    bool offscreen = true;  // a printer is drawn on directly
    std::unique_ptr<QImage> bitmap;
    QPainter* target;
    QRect rect;  // the target's clip box, in its logical coordinates
    QPainter memPainter_;
};

}  // namespace qxv::qt
