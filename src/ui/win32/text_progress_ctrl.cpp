#include "ui/win32/text_progress_ctrl.h"

#include <cwchar>

#include "ui/win32/mem_dc.h"

namespace qxv {

int32_t CTextProgressCtrl::marqueeDirection = 1;

namespace {

constexpr UINT_PTR kSubclassId = 1;
constexpr UINT_PTR kMarqueeTimer = 1;

LPARAM PackRange(int32_t low, int32_t high) {
    return static_cast<LPARAM>((static_cast<uint32_t>(low) & 0xFFFFu) |
                               ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}

PixelRect ToPixels(const RECT& r) {
    return PixelRect{r.left, r.top, r.right, r.bottom};
}

RECT ToRect(const PixelRect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}

void Fill(HDC dc, const PixelRect& band, COLORREF colour) {
    const RECT r = ToRect(band);
    const COLORREF previous = SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, previous);
}

}  // namespace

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
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, SubclassProc, kSubclassId);
        control->hwnd_ = nullptr;
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
    bool handled = true;
    const LRESULT result = control->Message(message, wParam, lParam, handled);
    return handled ? result : DefSubclassProc(hwnd, message, wParam, lParam);
}

bool CTextProgressCtrl::IsMarquee() const {
    return (GetWindowLongW(hwnd_, GWL_STYLE) & PBS_MARQUEE) != 0;
}

COLORREF CTextProgressCtrl::Resolve(COLORREF colour, int systemColour) const {
    return colour == CLR_DEFAULT ? GetSysColor(systemColour) : colour;
}

LRESULT CTextProgressCtrl::Message(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    const auto wInt = static_cast<int32_t>(wParam);
    const auto lColour = static_cast<COLORREF>(lParam);
    auto storeAfterRepaint = [this](auto& member, auto value) {
        RedrawNow();
        const auto previous = member;
        member = value;
        return static_cast<LRESULT>(previous);
    };
    switch (message) {
        case WM_ERASEBKGND:
            return TRUE;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_TIMER:
            if (wParam == kMarqueeTimer) {
                MarqueeStep();
            }
            return 0;
        case PBM_SETRANGE: {
            const LPARAM previous = PackRange(rangeMin, rangeMax);
            rangeMin = static_cast<int32_t>(LOWORD(lParam));
            rangeMax = static_cast<int32_t>(HIWORD(lParam));
            return previous;
        }
        case PBM_SETPOS:
            return SetPos(wInt);
        case PBM_DELTAPOS:
            return SetPos(position + wInt);
        case PBM_SETSTEP: {
            const int32_t previous = step;
            step = wInt;
            return previous;
        }
        case PBM_STEPIT: {
            int32_t next = position + step;
            if (next < rangeMin) {
                next = rangeMax - (rangeMin - next);
            } else if (next > rangeMax) {
                next = rangeMin + (next - rangeMax);
            }
            return SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(next), 0);
        }
        case PBM_SETRANGE32: {
            const LPARAM previous = PackRange(rangeMin, rangeMax);
            rangeMin = wInt;
            rangeMax = static_cast<int32_t>(lParam);
            return previous;
        }
        case PBM_GETRANGE:
            if (lParam != 0) {
                auto* record = reinterpret_cast<PBRANGE*>(lParam);
                record->iLow = rangeMin;
                record->iHigh = rangeMax;
            }
            return wParam != 0 ? rangeMin : rangeMax;
        case PBM_GETPOS:
            return position;
        case PBM_SETBARCOLOR:
            return storeAfterRepaint(barColour, lColour);
        case PBM_SETMARQUEE: {
            RedrawNow();
            showPercent = 0;
            const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
            if (wParam != 0) {
                SetWindowLongW(hwnd_, GWL_STYLE, style | PBS_MARQUEE);
                SetTimer(hwnd_, kMarqueeTimer, static_cast<UINT>(lParam), nullptr);
            } else {
                KillTimer(hwnd_, kMarqueeTimer);
                SetWindowLongW(hwnd_, GWL_STYLE, style & ~PBS_MARQUEE);
            }
            return static_cast<LRESULT>(wParam);
        }
        case PBM_GETBKCOLOR:
            return Resolve(backColour, COLOR_BTNFACE);
        case PBM_GETBARCOLOR:
            return Resolve(barColour, COLOR_HIGHLIGHT);
        case TPC_SETTEXTCOLOUR:
            return storeAfterRepaint(textColour, lColour);
        case TPC_GETTEXTCOLOUR:
            return Resolve(textColour, COLOR_WINDOWTEXT);
        case TPC_SETBARTEXTCOLOUR:
            return storeAfterRepaint(barTextColour, lColour);
        case TPC_GETBARTEXTCOLOUR:
            return Resolve(barTextColour, COLOR_WINDOW);
        case TPC_SHOWPERCENT:
            return storeAfterRepaint(showPercent, wInt);
        case TPC_SETALIGNMENT:
            return storeAfterRepaint(alignment, wInt);
        case TPC_SETMARQUEEBLOCK:
            RedrawNow();
            marqueeBlock = wInt;
            return marqueeBlock;
        case PBM_SETBKCOLOR:
            return storeAfterRepaint(backColour, lColour);
        default:
            handled = false;
            return 0;
    }
}

LRESULT CTextProgressCtrl::SetPos(int32_t newPos) {
    const int32_t previous = position;
    const int32_t ceiling = IsMarquee() ? MarqueeCeiling(rangeMax, marqueeBlock) : rangeMax;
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

void CTextProgressCtrl::RedrawNow() {
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CTextProgressCtrl::MarqueeStep() {
    const auto pos = static_cast<int32_t>(SendMessageW(hwnd_, PBM_GETPOS, 0, 0));
    if (marqueeDirection == 1 && pos >= MarqueeCeiling(rangeMax, marqueeBlock)) {
        marqueeDirection = -1;
    } else if (marqueeDirection == -1 && pos <= rangeMin) {
        marqueeDirection = 1;
    }
    SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(pos + marqueeDirection), 0);
}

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
    if (rangeMin < rangeMax) {
        RECT client;
        GetClientRect(hwnd_, &client);
        CMemDC mem(target);
        DrawInto(mem.Dc(), client);
    }
    EndPaint(hwnd_, &ps);
}

void CTextProgressCtrl::DrawInto(HDC dc, const RECT& client) {
    const COLORREF bar = Resolve(barColour, COLOR_HIGHLIGHT);
    const COLORREF back = Resolve(backColour, COLOR_BTNFACE);
    const COLORREF text = Resolve(textColour, COLOR_WINDOWTEXT);
    const COLORREF barText = Resolve(barTextColour, COLOR_WINDOW);
    HFONT font = ControlFont();
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;

    RECT border = client;
    DrawEdge(dc, &border, EDGE_SUNKEN, BF_RECT | BF_FLAT | BF_ADJUST);
    const PixelRect inside = ToPixels(border);

    const double f = static_cast<double>(position - rangeMin) / (rangeMax - rangeMin);
    const bool vertical = (GetWindowLongW(hwnd_, GWL_STYLE) & PBS_VERTICAL) != 0;
    if (vertical && verticalFont == nullptr && font != nullptr) {
        LOGFONTW description{};
        GetObjectW(font, sizeof(description), &description);
        description.lfEscapement = 900;
        description.lfOrientation = 900;
        verticalFont = CreateFontIndirectW(&description);
    }
    const ProgressBands bands =
        ComputeProgressBands(inside, f, vertical, IsMarquee(), marqueeBlock);
    if (!bands.before.IsEmpty()) {
        Fill(dc, bands.before, back);
    }
    Fill(dc, bands.filled, bar);
    Fill(dc, bands.after, back);

    wchar_t caption[256] = {};
    if (showPercent != 0) {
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
            ProgressTextOrigin(inside, extent.cx, extent.cy, vertical, alignment);
        SetBkMode(dc, TRANSPARENT);
        const RECT clip = ToRect(inside);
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
        if (beforeVertical != nullptr) {
            SelectObject(dc, beforeVertical);
        }
    }
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }
}

}  // namespace qxv
