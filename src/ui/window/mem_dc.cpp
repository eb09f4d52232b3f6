/*
 * The constructor picks the area to paint, fills it with the window's background and, unless the
 * target is a printer, redirects drawing to an image; the destructor puts that image on the
 * target. The target painter must therefore outlive this object.
 */
#include "ui/window/mem_dc.h"

#include <QDialog>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QWidget>

namespace qxv::qt {
namespace {

QColor BackgroundFor(const QPainter* target, const QWidget* window) {
    if (window == nullptr) {
        return target->background().color();
    }
    if (qobject_cast<const QDialog*>(window) != nullptr) {
        return window->palette().color(QPalette::Button);
    }
    return window->palette().color(window->backgroundRole());
}

QRect ClipBox(const QPainter* target) {
    QRect box;
    if (target->hasClipping()) {
        box = target->clipBoundingRect().toAlignedRect();
    }
    // Without clipping, or with an empty clip box, the area is the whole device from its origin.
    if (box.isEmpty() && target->device() != nullptr) {
        box = QRect(0, 0, target->device()->width(), target->device()->height());
    }
    return box;
}

}  // namespace

CMemDC::CMemDC(QPainter* targetPainter, const QWidget* window)
    : target(targetPainter), rect(ClipBox(targetPainter)) {
    QPaintDevice* device = target->device();
    offscreen = device == nullptr || device->devType() != QInternal::Printer;
    QColor background = BackgroundFor(target, window);
    if (!offscreen) {
        target->fillRect(rect, background);
        return;
    }
    // The image is sized in device pixels: a clip box of 100 by 50 at ratio 2 gets 200 by 100, so
    // it stays sharp.
    const qreal ratio = device != nullptr ? device->devicePixelRatio() : 1.0;
    bitmap = std::make_unique<QImage>(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    bitmap->setDevicePixelRatio(ratio);
    memPainter_.begin(bitmap.get());
    // Drawing coordinates stay those of the target.
    memPainter_.translate(-rect.topLeft());
    memPainter_.fillRect(rect, background);
}

CMemDC::~CMemDC() {
    if (!offscreen) {
        return;
    }
    memPainter_.end();
    target->save();
    // Replaces the target's pixels rather than blending with them; save and restore keep the
    // caller's mode.
    target->setCompositionMode(QPainter::CompositionMode_Source);
    target->drawImage(rect.topLeft(), *bitmap);
    target->restore();
}

}  // namespace qxv::qt
