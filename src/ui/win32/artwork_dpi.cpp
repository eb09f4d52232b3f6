/*
 * Picks the bitmap size that suits the screen's DPI and draws it scaled to the rectangle a page
 * asks for. A failed DPI query counts as 96.
 */
#include "ui/win32/artwork_dpi.h"

namespace qxv {

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi : 96;
}

HBITMAP LoadArtworkForDpi(int normalId, int largeId, int dpi) {
    // At 96 the normal picture is used, at 120 already the large one, which is then drawn down.
    const int id = dpi > 96 ? largeId : normalId;
    auto* art = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                                IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    // When the large picture cannot be loaded, the normal one is stretched instead.
    if (art == nullptr && id != normalId) {
        art = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(normalId),
                                              IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    }
    return art;
}

void DrawArtwork(HDC dc, HBITMAP art, int x, int y, int width, int height) {
    BITMAP info{};
    if (art == nullptr || GetObjectW(art, sizeof(info), &info) == 0 || width <= 0 || height <= 0) {
        return;
    }
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, art);
    if (width == info.bmWidth && height == info.bmHeight) {
        BitBlt(dc, x, y, width, height, memory, 0, 0, SRCCOPY);
    } else {
        const int oldMode = SetStretchBltMode(dc, HALFTONE);
        POINT oldOrigin;
        // HALFTONE stretching needs the brush origin set again after the mode, or the pattern may
        // be misaligned.
        SetBrushOrgEx(dc, 0, 0, &oldOrigin);
        StretchBlt(dc, x, y, width, height, memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
        SetStretchBltMode(dc, oldMode);
    }
    // The bitmap must leave the memory DC before that is deleted; it stays the caller's.
    SelectObject(memory, previous);
    DeleteDC(memory);
}

}  // namespace qxv
