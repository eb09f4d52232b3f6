#pragma once
// The main window's progress bar: a progress control of the dialog, subclassed so that
// it keeps its own range, position, step and colours, answers the progress messages
// itself and paints a flat sunken border, the bar and a text (the percentage by
// default) in one colour over the filled part and in another over the empty part, split
// exactly at the bar's edge. Every paint is composed off-screen and copied in one block.
// Workers drive it with SendMessageW to its handle from their own threads.

#include <windows.h>
// clang-format off
#include <commctrl.h>
// clang-format on

#include <cstdint>

#include "ui/win32/progress_geometry.h"

namespace qxv {

// Messages of the control beyond the progress control's own.
inline constexpr UINT TPC_SETTEXTCOLOUR = WM_USER + 102;
inline constexpr UINT TPC_GETTEXTCOLOUR = WM_USER + 103;
inline constexpr UINT TPC_SETBARTEXTCOLOUR = WM_USER + 104;
inline constexpr UINT TPC_GETBARTEXTCOLOUR = WM_USER + 105;
inline constexpr UINT TPC_SHOWPERCENT = WM_USER + 106;
inline constexpr UINT TPC_SETALIGNMENT = WM_USER + 107;
inline constexpr UINT TPC_SETMARQUEEBLOCK = WM_USER + 108;

class CTextProgressCtrl {
  public:
    CTextProgressCtrl() = default;
    ~CTextProgressCtrl();
    CTextProgressCtrl(const CTextProgressCtrl&) = delete;
    CTextProgressCtrl& operator=(const CTextProgressCtrl&) = delete;

    // Takes over a progress control (a dialog's item); false when control is null.
    bool Attach(HWND control);
    HWND Handle() const { return hwnd_; }

    // Shared by every control: the marquee block's direction, +1 or -1.
    static int32_t marqueeDirection;

  private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    bool IsMarquee() const;
    LRESULT SetPos(int32_t newPos);
    void RedrawNow();
    void MarqueeStep();
    void Paint();
    void DrawInto(HDC dc, const RECT& client);
    HFONT ControlFont() const;
    COLORREF Resolve(COLORREF colour, int systemColour) const;

    HWND hwnd_ = nullptr;

    int32_t showPercent = 1;
    HFONT verticalFont = nullptr;
    COLORREF barColour = CLR_DEFAULT;
    COLORREF backColour = CLR_DEFAULT;
    COLORREF textColour = CLR_DEFAULT;
    COLORREF barTextColour = CLR_DEFAULT;
    int32_t alignment = 1;
    int32_t position = 0;
    int32_t step = 10;
    int32_t rangeMin = 0;
    int32_t rangeMax = 100;
    int32_t marqueeBlock = 20;
};

}  // namespace qxv
