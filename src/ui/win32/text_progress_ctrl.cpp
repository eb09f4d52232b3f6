/*
 * Turns a standard progress control into a self-drawn one by hooking its window procedure. Attach
 * installs SubclassProc with the object's address as reference data, and from then on painting,
 * erasing and timers are answered here, while other messages are offered to AnswerProgressMessage
 * and fall through to the control when it leaves them unhandled. The protected overrides give the
 * model its window side: the repaint, the marquee style and timer, and the system colours. A paint
 * runs through Paint into DrawInto, which reads the model's fraction, colours and alignment afresh
 * each time. hwnd_ ties the two lifetimes together, whichever of object and window goes first.
 */
#include "ui/win32/text_progress_ctrl.h"

#include <commctrl.h>

#include <cwchar>

#include "session/progress_geometry.h"
#include "ui/win32/mem_dc.h"

namespace qxv::win32 {

namespace {

// The procedure and this id together name the subclass, so removal has to pass the same pair as
// Attach.
constexpr UINT_PTR kSubclassId = 1;
constexpr UINT_PTR kMarqueeTimer = 1;

PixelRect ToPixels(const RECT& r) {
    return PixelRect{r.left, r.top, r.right, r.bottom};
}

RECT ToRect(const PixelRect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}

// An opaque ExtTextOutW without characters fills the rectangle with the background colour, so no
// brush has to be made. The old colour is put back because the caller goes on drawing with the
// same DC.
void Fill(HDC dc, const PixelRect& band, COLORREF colour) {
    const RECT r = ToRect(band);
    const COLORREF previous = SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, previous);
}

}  // namespace

// A handle that is still set means the window outlives this object; the hook must go, since its
// reference data is this object's address.
CTextProgressCtrl::~CTextProgressCtrl() {
    if (hwnd_ != nullptr) {
        RemoveWindowSubclass(hwnd_, SubclassProc, kSubclassId);
    }
    if (verticalFont != nullptr) {
        DeleteObject(verticalFont);
    }
}

bool CTextProgressCtrl::Attach(HWND control) {
    if (control == nullptr) {
        return false;
    }
    hwnd_ = control;
    return SetWindowSubclass(control, SubclassProc, kSubclassId,
                             reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

LRESULT CALLBACK CTextProgressCtrl::SubclassProc(HWND hwnd, UINT message, WPARAM wParam,
                                                 LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    auto* control = reinterpret_cast<CTextProgressCtrl*>(self);
    // The last message a window gets: the hook is taken off and the handle cleared, so the
    // destructor does not touch a dead window.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, SubclassProc, kSubclassId);
        control->hwnd_ = nullptr;
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
    switch (message) {
        case WM_ERASEBKGND:
            return TRUE;  // the paint covers every pixel
        case WM_PAINT:
            control->Paint();
            return 0;
        case WM_TIMER:
            if (wParam == kMarqueeTimer) {
                control->MarqueeStep();
            }
            return 0;
        default: {
            bool handled = false;
            const LRESULT result =
                AnswerProgressMessage(*control, message, wParam, lParam, handled);
            return handled ? result : DefSubclassProc(hwnd, message, wParam, lParam);
        }
    }
}

bool CTextProgressCtrl::IsMarquee() const {
    return (GetWindowLongW(hwnd_, GWL_STYLE) & PBS_MARQUEE) != 0;
}

// The style bit is the marquee's only state here, and IsMarquee reads it back. Switching on again
// while it runs replaces the timer under the same id, which changes the period.
void CTextProgressCtrl::SetMarquee(bool on, int periodMs) {
    const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
    if (on) {
        SetWindowLongW(hwnd_, GWL_STYLE, style | PBS_MARQUEE);
        SetTimer(hwnd_, kMarqueeTimer, static_cast<UINT>(periodMs), nullptr);
    } else {
        KillTimer(hwnd_, kMarqueeTimer);
        SetWindowLongW(hwnd_, GWL_STYLE, style & ~PBS_MARQUEE);
    }
}

uint32_t CTextProgressCtrl::SystemColour(ProgressColour which) const {
    switch (which) {
        case ProgressColour::kBar:
            return GetSysColor(COLOR_HIGHLIGHT);
        case ProgressColour::kBack:
            return GetSysColor(COLOR_BTNFACE);
        case ProgressColour::kText:
            return GetSysColor(COLOR_WINDOWTEXT);
        // Text over the bar takes the window colour from the return below.
        case ProgressColour::kBarText:
            break;
    }
    return GetSysColor(COLOR_WINDOW);
}

// RDW_UPDATENOW paints before the call returns, so the bar moves even while the thread is too busy
// to fetch messages.
void CTextProgressCtrl::RedrawNow() {
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Falls back to the parent's font; null means the DC keeps its default. The font is borrowed and
// must not be deleted here.
HFONT CTextProgressCtrl::ControlFont() const {
    auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
    if (font == nullptr) {
        font = reinterpret_cast<HFONT>(SendMessageW(GetParent(hwnd_), WM_GETFONT, 0, 0));
    }
    return font;
}

void CTextProgressCtrl::Paint() {
    PAINTSTRUCT ps;
    HDC target = BeginPaint(hwnd_, &ps);
    // With an empty range nothing is drawn, but BeginPaint and EndPaint still run: without them
    // the area stays invalid and WM_PAINT keeps coming.
    if (!RangeIsEmpty()) {
        RECT client;
        GetClientRect(hwnd_, &client);
        CMemDC mem(target);
        DrawInto(mem.Dc(), client);
    }
    EndPaint(hwnd_, &ps);
}

void CTextProgressCtrl::DrawInto(HDC dc, const RECT& client) {
    const COLORREF bar = Resolved(ProgressColour::kBar);
    const COLORREF back = Resolved(ProgressColour::kBack);
    const COLORREF text = Resolved(ProgressColour::kText);
    const COLORREF barText = Resolved(ProgressColour::kBarText);
    HFONT font = ControlFont();
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;

    RECT border = client;
    // BF_ADJUST shrinks border to the area within the edge, which the bands and the text share.
    DrawEdge(dc, &border, EDGE_SUNKEN, BF_RECT | BF_FLAT | BF_ADJUST);
    const PixelRect inside = ToPixels(border);

    const double f = Fraction();
    const bool vertical = (GetWindowLongW(hwnd_, GWL_STYLE) & PBS_VERTICAL) != 0;
    if (vertical && verticalFont == nullptr && font != nullptr) {
        LOGFONTW description{};
        GetObjectW(font, sizeof(description), &description);
        // Tenths of a degree: 900 is 90 degrees counterclockwise, so the text reads upwards.
        description.lfEscapement = 900;
        description.lfOrientation = 900;
        verticalFont = CreateFontIndirectW(&description);
    }
    const PixelBands bands = ComputePixelBands(inside, f, vertical, IsMarquee(), MarqueeBlock());
    if (!bands.before.IsEmpty()) {
        Fill(dc, bands.before, back);
    }
    Fill(dc, bands.filled, bar);
    Fill(dc, bands.after, back);

    wchar_t caption[256] = {};
    if (ShowsPercent()) {
        std::swprintf(caption, 256, L"%d%%", ProgressPercent(f));
    } else {
        GetWindowTextW(hwnd_, caption, 256);
    }
    const int length = static_cast<int>(wcslen(caption));
    if (length > 0) {
        HGDIOBJ beforeVertical =
            vertical && verticalFont != nullptr ? SelectObject(dc, verticalFont) : nullptr;
        SIZE extent{};
        GetTextExtentPoint32W(dc, caption, length, &extent);
        const PixelPoint origin =
            PixelTextOrigin(inside, extent.cx, extent.cy, vertical, Alignment());
        SetBkMode(dc, TRANSPARENT);
        const RECT clip = ToRect(inside);
        // Draws the whole caption at the same origin for each band, clipped to that band, so a
        // letter across the bar's edge changes colour inside its shape. IntersectClipRect can only
        // narrow the clip, hence the save and restore around each band.
        auto drawIn = [&](const PixelRect& band, COLORREF colour) {
            const int saved = SaveDC(dc);
            IntersectClipRect(dc, band.left, band.top, band.right, band.bottom);
            SetTextColor(dc, colour);
            ExtTextOutW(dc, origin.x, origin.y, ETO_CLIPPED, &clip, caption,
                        static_cast<UINT>(length), nullptr);
            RestoreDC(dc, saved);
        };
        if (!bands.before.IsEmpty()) {
            drawIn(bands.before, text);
        }
        drawIn(bands.filled, barText);
        drawIn(bands.after, text);
        // Fonts are deselected in reverse order, as a font still selected into a DC must not be
        // deleted.
        if (beforeVertical != nullptr) {
            SelectObject(dc, beforeVertical);
        }
    }
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }
}

}  // namespace qxv::win32
