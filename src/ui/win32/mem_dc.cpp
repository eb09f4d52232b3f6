/*
 * Collects one paint in a memory bitmap the size of the target's clip box and copies it over when
 * the object is destroyed. The constructor gives the memory context the target's mapping and fills
 * the background, so callers draw through Dc() in the target's coordinates. When there is no
 * bitmap, Dc() is the target itself and the destructor has nothing to do.
 */
#include "ui/win32/mem_dc.h"

namespace qxv::win32 {

namespace {

constexpr ATOM kDialogClassAtom = 32770;

}  // namespace

CMemDC::CMemDC(HDC targetDc) : target(targetDc) {
    offscreen = GetDeviceCaps(target, TECHNOLOGY) != DT_RASPRINTER;
    GetClipBox(target, &rect);
    if (offscreen) {
        memory_ = CreateCompatibleDC(target);
        // The clip box is in logical units but a bitmap is sized in pixels, hence the conversion
        // on a copy; rect stays logical.
        RECT device = rect;
        LPtoDP(target, reinterpret_cast<POINT*>(&device), 2);
        bitmap =
            CreateCompatibleBitmap(target, device.right - device.left, device.bottom - device.top);
        if (memory_ == nullptr || bitmap == nullptr) {
            // No memory for the copy: draw straight onto the target.
            if (bitmap != nullptr) {
                DeleteObject(bitmap);
                bitmap = nullptr;
            }
            if (memory_ != nullptr) {
                DeleteDC(memory_);
                memory_ = nullptr;
            }
            offscreen = false;
        } else {
            oldBitmap = SelectObject(memory_, bitmap);
            SetMapMode(memory_, GetMapMode(target));
            SIZE extent;
            GetWindowExtEx(target, &extent);
            SetWindowExtEx(memory_, extent.cx, extent.cy, nullptr);
            GetViewportExtEx(target, &extent);
            SetViewportExtEx(memory_, extent.cx, extent.cy, nullptr);
            // The origin puts the clip box's corner on the bitmap's first pixel: with a box
            // starting at 40,60, drawing at 40,60 lands at 0,0.
            SetWindowOrgEx(memory_, rect.left, rect.top, nullptr);
        }
    }
    FillBackground();
}

void CMemDC::FillBackground() {
    HDC dc = Dc();
    HWND window = WindowFromDC(target);
    if (window != nullptr) {
        if (GetClassLongPtrW(window, GCW_ATOM) == kDialogClassAtom) {
            FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
            return;
        }
        // A class may hold a real brush or a system colour index plus one; FillRect accepts both
        // forms.
        if (auto brush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND))) {
            FillRect(dc, &rect, brush);
            return;
        }
    }
    const COLORREF previous = SetBkColor(dc, GetBkColor(target));
    // With no text and ETO_OPAQUE this call just fills the rectangle with the background colour.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    SetBkColor(dc, previous);
}

CMemDC::~CMemDC() {
    if (!offscreen) {
        return;
    }
    BitBlt(target, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory_,
           rect.left, rect.top, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(memory_, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory_);
}

}  // namespace qxv::win32
