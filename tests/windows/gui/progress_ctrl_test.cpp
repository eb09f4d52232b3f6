// The text progress bar as the screen shows it: the bar's edge and the text's colour
// change at the same pixel, values stored without a repaint stay unseen until the next
// one, the bar colour shows after its second message, and the step wraps around.

#include <windows.h>
// clang-format off
#include <commctrl.h>
// clang-format on
#include <gtest/gtest.h>

#include "core/app_info.h"
#include "core/report_target.h"
#include "gui_driver.h"
#include "session/control_ids.h"
#include "ui/win32/text_progress_ctrl.h"
#include "ui/win32/upgrade_window.h"

using namespace qxv;
using namespace qxv::win32;
using namespace qxv::test;

namespace {

// The inside of the control's flat sunken border (a shadow line and a face line).
RECT Inside(HWND bar) {
    RECT r;
    GetClientRect(bar, &r);
    InflateRect(&r, -2, -2);
    return r;
}

// Text is drawn smoothed: its strokes are told by their hue, not by exact colours.
bool LooksGreen(COLORREF p) {
    return GetGValue(p) > 100 && GetRValue(p) < 100;
}
bool LooksRed(COLORREF p) {
    return GetRValue(p) > 200 && GetGValue(p) < 160 && GetBValue(p) < 160;
}

}  // namespace

TEST(TextProgressCtrl, PaintsBandsAndTextSplitAtTheBarsEdge) {
    constexpr COLORREF kBar = RGB(0, 0, 200);
    constexpr COLORREF kBack = RGB(255, 255, 255);
    constexpr COLORREF kText = RGB(255, 0, 0);
    constexpr COLORREF kBarText = RGB(0, 255, 0);
    CQX_Vantorix001Dlg window;

    struct Seen {
        int width = 0;
        COLORREF lastFilled = 0, firstEmpty = 0;
        bool textOverBarInBarTextColour = false, textOverEmptyInTextColour = false;
        COLORREF afterRangeOnly = 0;
        COLORREF afterOneColourMessage = 0, afterTwo = 0;
        LRESULT wrapped = -1;
        COLORREF emptyRangeKeepsImage = 0;
    } seen;
    Operator op([&] {
        HWND dialog = WaitForDialog(kMainWindowCaption);
        ASSERT_NE(dialog, nullptr);
        HWND bar = GetDlgItem(dialog, QXV_IDC_PROGRESS);
        SendMessageW(bar, PBM_SETBKCOLOR, 0, kBack);
        SendMessageW(bar, TPC_SETTEXTCOLOUR, 0, kText);
        SendMessageW(bar, TPC_SETBARTEXTCOLOUR, 0, kBarText);
        SendMessageW(bar, PBM_SETBARCOLOR, 0, kBar);
        SendMessageW(bar, PBM_SETBARCOLOR, 0, kBar);
        // Range 0..width: position width/2 fills exactly the left half.
        const RECT in = Inside(bar);
        seen.width = in.right - in.left;
        SendMessageW(bar, PBM_SETRANGE32, 0, seen.width);
        SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(seen.width / 2), 0);
        const int edge = in.left + seen.width / 2;
        const int top = in.top + 1;
        seen.lastFilled = ClientPixel(bar, edge - 1, top);
        seen.firstEmpty = ClientPixel(bar, edge, top);
        // The text "50%" straddles the edge: its pixels left of the edge are drawn in the
        // bar-text colour, right of it in the text colour.
        for (int y = in.top; y < in.bottom; ++y) {
            for (int x = in.left; x < in.right; ++x) {
                const COLORREF p = ClientPixel(bar, x, y);
                if (x < edge && LooksGreen(p)) {
                    seen.textOverBarInBarTextColour = true;
                }
                if (x >= edge && LooksRed(p)) {
                    seen.textOverEmptyInTextColour = true;
                }
            }
        }
        // A new range alone does not repaint.
        SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 10));
        seen.afterRangeOnly = ClientPixel(bar, edge - 1, top);
        SendMessageW(bar, PBM_SETRANGE32, 0, seen.width);
        // One colour message stores without showing; the second shows it.
        SendMessageW(bar, PBM_SETBARCOLOR, 0, kBarRed);
        seen.afterOneColourMessage = ClientPixel(bar, edge - 1, top);
        SendMessageW(bar, PBM_SETBARCOLOR, 0, kBarRed);
        seen.afterTwo = ClientPixel(bar, edge - 1, top);
        // 95 + 10 in 0..100 wraps to 5.
        SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SendMessageW(bar, PBM_SETPOS, 95, 0);
        SendMessageW(bar, PBM_SETSTEP, 10, 0);
        SendMessageW(bar, PBM_STEPIT, 0, 0);
        seen.wrapped = SendMessageW(bar, PBM_GETPOS, 0, 0);
        // An empty range draws nothing: the last image (5 %, mostly empty) stays.
        SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 0));
        SendMessageW(bar, PBM_SETPOS, 0, 0);
        InvalidateRect(bar, nullptr, TRUE);
        UpdateWindow(bar);
        seen.emptyRangeKeepsImage = ClientPixel(bar, in.left, top);
        Click(dialog, IDCANCEL);
    });
    window.DoModal();
    op.Done();

    EXPECT_EQ(seen.width % 2, 0) << "the layout gives the bar an odd inside";
    EXPECT_EQ(seen.lastFilled, kBar);
    EXPECT_EQ(seen.firstEmpty, kBack);
    EXPECT_TRUE(seen.textOverBarInBarTextColour);
    EXPECT_TRUE(seen.textOverEmptyInTextColour);
    EXPECT_EQ(seen.afterRangeOnly, kBar);
    EXPECT_EQ(seen.afterOneColourMessage, kBar);
    EXPECT_EQ(seen.afterTwo, kBarRed);
    EXPECT_EQ(seen.wrapped, 5);
    EXPECT_EQ(seen.emptyRangeKeepsImage, kBarRed);
}
