// The upgrade window on its own: reports reach it from another thread as a worker sends
// them, the information box shows them green on black, the progress bar paints its
// bar and percentage, the window menu offers the About box, and a box the engine asks
// for is shown over the window.

#include <windows.h>
// clang-format off
#include <commctrl.h>
// clang-format on
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "core/app_info.h"
#include "core/message_box.h"
#include "core/report_target.h"
#include "core/win32_text.h"
#include "gui_driver.h"
#include "package/product.h"
#include "session/control_ids.h"
#include "session/window_view.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/upgrade_window.h"

using namespace qxv;
using namespace qxv::win32;
using namespace qxv::test;

namespace {

// The middle of a control, in the client coordinates of the control itself.
POINT Middle(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

TEST(UpgradeWindow, WorkerReportsShowInTheBoxAndOnTheBar) {
    InstallWin32MessageBoxes();
    ProductInfo product;
    product.family = kFamilyMaster;
    UpgradeSettings settings;
    settings.product = &product;
    settings.linkType = Link::kCom;
    settings.comPort = "COM7";
    CQX_Vantorix001Dlg window;
    window.CopySettings(settings);
    ReportTarget& target = window;

    std::string boxText;
    COLORREF boxBackground = 0;
    COLORREF barLeft = 0;
    COLORREF barRight = 0;
    LRESULT position = -1;
    LRESULT largeRangeTop = -1;
    bool startEnabled = true;
    std::string lastMenuItem;
    bool separatorBefore = false;
    bool aboutOpened = false;
    std::optional<SeenMessageBox> engineBox;
    int programEnds = 0;
    window.SetProgramEnd([&](int) { ++programEnds; });
    Operator op([&] {
        HWND dialog = WaitForDialog(kMainWindowCaption);
        ASSERT_NE(dialog, nullptr);
        // As a worker does: synchronous calls from another thread.
        target.AppendInfoLine("2024-01-02 03:04:05:006 => 开始升级\r\n");
        target.AppendInfoLine("2024-01-02 03:04:05:007 => 第二行\r\n");
        target.SetProgressRange(40);
        target.SetBarColour(kBarBlue);
        target.SetProgressPos(20);
        target.EnableStart(false);

        boxText = ItemText(dialog, QXV_IDC_INFO_BOX);
        HWND box = GetDlgItem(dialog, QXV_IDC_INFO_BOX);
        RECT r;
        GetClientRect(box, &r);
        boxBackground = ClientPixel(box, r.right - 4, r.bottom - 4);
        HWND bar = GetDlgItem(dialog, QXV_IDC_PROGRESS);
        GetClientRect(bar, &r);
        barLeft = ClientPixel(bar, r.left + 4, Middle(bar).y);
        barRight = ClientPixel(bar, r.right - 4, Middle(bar).y);
        position = SendMessageW(bar, PBM_GETPOS, 0, 0);
        // A range beyond 16 bits reaches the bar whole (the 32-bit message).
        target.SetProgressRange(409601);
        largeRangeTop = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
        target.SetProgressRange(40);
        startEnabled = IsItemEnabled(dialog, QXV_IDC_START);

        // The window menu ends with a separator and the About item, which opens the box.
        HMENU menu = GetSystemMenu(dialog, FALSE);
        const int items = GetMenuItemCount(menu);
        wchar_t text[128] = {};
        GetMenuStringW(menu, items - 1, text, 128, MF_BYPOSITION);
        lastMenuItem = WideToUtf8(text);
        separatorBefore = (GetMenuState(menu, items - 2, MF_BYPOSITION) & MF_SEPARATOR) != 0;
        PostMessageW(dialog, WM_SYSCOMMAND, QXV_IDM_ABOUTBOX, 0);
        HWND about = WaitForDialog("关于 QX_Vantorix");
        aboutOpened = about != nullptr;
        Click(about, IDOK);
        WaitUntil([&] { return !IsWindow(about); });

        // A box the engine asks for, from its thread: shown over the window; one that
        // ends the program ends it once closed.
        std::thread engine([&] {
            MessageBoxRequest box;
            box.text = "不支持的数据连接类型!";
            box.endsProgram = true;
            target.ShowMessage(box);
        });
        engineBox = WaitForMessageBox();
        engine.join();
        Click(dialog, QXV_IDC_EXIT);
    });
    const INT_PTR result = window.DoModal();
    op.Done();

    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(boxText,
              "2024-01-02 03:04:05:006 => 开始升级\r\n2024-01-02 03:04:05:007 => 第二行\r\n");
    EXPECT_EQ(boxBackground, RGB(0, 0, 0));
    EXPECT_EQ(barLeft, kBarBlue);
    EXPECT_NE(barRight, kBarBlue);
    EXPECT_EQ(position, 20);
    EXPECT_EQ(largeRangeTop, 409601);
    EXPECT_FALSE(startEnabled);
    EXPECT_EQ(lastMenuItem, "关于 QX_Vantorix(&A)");
    EXPECT_TRUE(separatorBefore);
    EXPECT_TRUE(aboutOpened);
    ASSERT_TRUE(engineBox.has_value());
    EXPECT_EQ(engineBox->text, "不支持的数据连接类型!");
    EXPECT_EQ(programEnds, 1);
}

// Runs that end at once, as the bar shows them: every Start begins from an empty bar
// (whatever an earlier run left), and a failure turns it red where the engine left it.
TEST(UpgradeWindow, BarAtTheEndingOfRunsThatFailAtOnce) {
    InstallWin32MessageBoxes();
    struct Case {
        const char* name;
        Link link;
        int32_t family;
    };
    const Case cases[] = {{"TCP refused", Link::kTcp, kFamilySlave},
                          {"COM port missing", Link::kCom, kFamilyMaster}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProductInfo product;
        product.family = c.family;
        product.productName = c.family == kFamilySlave ? "TERNA:N20" : "KA842";
        UpgradeSettings settings;
        settings.product = &product;
        settings.linkType = c.link;
        settings.comPort = "COM251";
        settings.receiverIp = "127.0.0.1";
        settings.receiverPort = "1";  // nothing listens there
        settings.packagePath = "no-such-package.pkg";
        CQX_Vantorix001Dlg window;
        window.CopySettings(settings);
        ReportTarget& target = window;
        LRESULT position = -1;
        COLORREF colour = 0;
        std::string title, targetText;
        Operator op([&] {
            HWND dialog = WaitForDialog(kMainWindowCaption);
            ASSERT_NE(dialog, nullptr);
            targetText = ItemText(dialog, QXV_IDC_TARGET);
            // What an earlier run might have left.
            target.SetProgressPos(70);
            Click(dialog, QXV_IDC_START);
            WaitUntil([&] {
                if (HWND box = FindDialog(kAppName); box != nullptr && box != dialog) {
                    Click(box, IDOK);  // a box the engine shows on its way to the ending
                }
                return ItemText(dialog, QXV_IDC_VERDICT_TITLE).rfind("升级", 0) == 0;
            });
            HWND bar = GetDlgItem(dialog, QXV_IDC_PROGRESS);
            position = SendMessageW(bar, PBM_GETPOS, 0, 0);
            colour = static_cast<COLORREF>(SendMessageW(bar, PBM_GETBARCOLOR, 0, 0));
            title = ItemText(dialog, QXV_IDC_VERDICT_TITLE);
            Click(dialog, QXV_IDC_EXIT);
        });
        window.DoModal();
        op.Done();
        EXPECT_EQ(title.rfind("升级失败", 0), 0u) << title;
        EXPECT_EQ(position, 0);
        EXPECT_EQ(colour, kBarRed);
        EXPECT_EQ(targetText, c.link == Link::kTcp ? "升级目标: 127.0.0.1:1" : "升级目标: COM251");
    }
}
