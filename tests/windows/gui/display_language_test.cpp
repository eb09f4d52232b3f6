// The Windows GUI in English (QXV_LANG=en): every page of the wizard, the upgrade
// window and the About box read back the English catalogue texts of their tables, and
// each text fits its control as the dialog font draws it.

#include <windows.h>
// clang-format off
#include <commctrl.h>
// clang-format on
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_info.h"
#include "core/language.h"
#include "core/win32_text.h"
#include "gui_driver.h"
#include "package/package_builder.h"
#include "session/control_ids.h"
#include "session/dialog_texts.h"
#include "support/temp_dir.h"
#include "ui/win32/app.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/ui_text.h"
#include "ui/win32/upgrade_window.h"
#include "ui/win32/wizard_sheet.h"

using namespace qxv;
using namespace qxv::win32;
using namespace qxv::test;

namespace {

constexpr const char* kSheetTitle = "Quellis RVK Vantorix Tools";

// Why a control's text does not fit it in its own font; empty when it does. A static
// text wraps within its width and must fit its height; a button's text stays on one line
// beside its check box or inside its frame.
std::string WhyNotFitting(HWND control) {
    const std::wstring text = Utf8ToWide(Text(control));
    RECT client;
    GetClientRect(control, &client);
    wchar_t className[32] = {};
    GetClassNameW(control, className, 32);
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    HDC dc = GetDC(control);
    auto* font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ previous = SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    RECT needed = client;
    int room = client.right;
    if (std::wstring(className) == L"Static") {
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    } else {
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                  DT_CALCRECT | DT_SINGLELINE);
        const LONG_PTR kind = style & BS_TYPEMASK;
        const bool box = kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX || kind == BS_3STATE ||
                         kind == BS_AUTO3STATE || kind == BS_RADIOBUTTON ||
                         kind == BS_AUTORADIOBUTTON;
        room -= box ? GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE)
                    : 2 * GetSystemMetrics(SM_CXEDGE);
    }
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    const int width = needed.right - needed.left;
    const int height = needed.bottom - needed.top;
    if (width <= room && height <= client.bottom) {
        return {};
    }
    return "needs " + std::to_string(width) + "x" + std::to_string(height) + ", has " +
           std::to_string(room) + "x" + std::to_string(client.bottom);
}

// Each control of dialogId's table in window, against the English catalogue: the texts
// that differ or do not fit, one line each.
std::vector<std::string> Mismatches(HWND window, int dialogId) {
    std::vector<std::string> found;
    for (const ControlText& entry : TextsOfDialog(dialogId).controls) {
        HWND control = GetDlgItem(window, entry.control);
        const std::string where =
            "dialog " + std::to_string(dialogId) + " control " + std::to_string(entry.control);
        const std::string expected = CatalogueText(entry.text, Language::kEnglish);
        if (control == nullptr) {
            found.push_back(where + ": missing");
        } else if (Text(control) != expected) {
            found.push_back(where + ": \"" + Text(control) + "\", not \"" + expected + "\"");
        } else if (const std::string why = WhyNotFitting(control); !why.empty()) {
            found.push_back(where + " \"" + expected + "\": " + why);
        }
    }
    return found;
}

void Add(std::vector<std::string>& into, const std::vector<std::string>& more) {
    into.insert(into.end(), more.begin(), more.end());
}

}  // namespace

TEST(DisplayLanguage, EnglishDialogsReadBackTheCatalogueAndFit) {
    ChooseDisplayLanguage();
    ASSERT_EQ(DisplayLanguage(), Language::kEnglish) << "run with QXV_LANG=en";
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&classes);
    InstallWin32MessageBoxes();
    TempDir dir;
    WriteFile(dir.File("slave.pkg"),
              BuildSlavePackage("KC6E9", 0, std::vector<uint8_t>(4000, 0x5A)));

    // The wizard: welcome, package, link type (TCP preset), network, summary, then back
    // to the link type for COM and the serial page.
    std::vector<std::string> wrong;
    int pagesSeen = 0;
    auto look = [&](HWND sheet, int page, int dialogId, const char* picture) {
        if (!WaitForPage(sheet, page)) {
            wrong.push_back("page " + std::to_string(page) + " not reached");
            return;
        }
        ++pagesSeen;
        Add(wrong, Mismatches(ActivePageHandle(sheet), dialogId));
        Snapshot(sheet, picture);
    };
    {
        CQX_Vantorix_Wizard_Sheet sheet;
        Operator op([&] {
            HWND window = WaitForDialog(kSheetTitle);
            ASSERT_NE(window, nullptr);
            // The sheet's own buttons keep the system's texts where it speaks English.
            if (!SystemSpeaksDisplayLanguage()) {
                Add(wrong, Mismatches(window, kIdWizardSheet));
            }
            look(window, kPageWelcome, QXV_IDD_WELCOME, "windows-wizard-welcome");
            ASSERT_TRUE(PressWizardButton(window, kIdNextButton));
            look(window, kPagePackage, QXV_IDD_PACKAGE, "windows-wizard-package");
            Click(ActivePageHandle(window), QXV_IDC_BROWSE);
            ASSERT_TRUE(ChooseFile(dir.File("slave.pkg")));
            ASSERT_TRUE(PressWizardButton(window, kIdNextButton));
            look(window, kPageLinkType, QXV_IDD_LINK_TYPE, "windows-wizard-link-type");
            ASSERT_TRUE(PressWizardButton(window, kIdNextButton));
            ASSERT_TRUE(WaitForPage(window, kPageNetwork));
            SendDlgItemMessageW(ActivePageHandle(window), QXV_IDC_RECEIVER_IP, IPM_SETADDRESS, 0,
                                static_cast<LPARAM>(MAKEIPADDRESS(192, 168, 1, 20)));
            look(window, kPageNetwork, QXV_IDD_NETWORK, "windows-wizard-network");
            ASSERT_TRUE(PressWizardButton(window, kIdNextButton));
            look(window, kPageSummary, QXV_IDD_SUMMARY, "windows-wizard-summary");
            ASSERT_TRUE(WaitForButton(window, kIdFinishButton, true));
            const std::string summary = ItemText(ActivePageHandle(window), QXV_IDC_SUMMARY_TEXT);
            EXPECT_NE(summary.find("Link:\tnetwork\r\nReceiver IP:\t192.168.1.20\r\n"),
                      std::string::npos)
                << summary;
            ASSERT_TRUE(PressWizardButton(window, kIdBackButton));
            ASSERT_TRUE(WaitForPage(window, kPageNetwork));
            ASSERT_TRUE(PressWizardButton(window, kIdBackButton));
            ASSERT_TRUE(WaitForPage(window, kPageLinkType));
            SendDlgItemMessageW(ActivePageHandle(window), QXV_IDC_LINK_COM, BM_CLICK, 0, 0);
            ASSERT_TRUE(PressWizardButton(window, kIdNextButton));
            look(window, kPageSerial, QXV_IDD_SERIAL, "windows-wizard-serial");
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        op.Done();
    }
    EXPECT_EQ(pagesSeen, 6);

    // The upgrade window and its About box.
    {
        CQX_Vantorix001Dlg window;
        Operator op([&] {
            HWND dialog = WaitForDialog(kMainWindowCaption);
            ASSERT_NE(dialog, nullptr);
            Add(wrong, Mismatches(dialog, QXV_IDD_MAIN));
            PostMessageW(dialog, WM_SYSCOMMAND, QXV_IDM_ABOUTBOX, 0);
            HWND about = WaitForDialog("About QX_Vantorix");
            ASSERT_NE(about, nullptr);
            Add(wrong, Mismatches(about, QXV_IDD_ABOUTBOX));
            Click(about, IDOK);
            ASSERT_TRUE(WaitUntil([] { return FindDialog("About QX_Vantorix") == nullptr; }));
            Click(dialog, QXV_IDC_EXIT);
        });
        window.DoModal();
        op.Done();
    }

    std::string all;
    for (const std::string& line : wrong) {
        all += line + "\n";
    }
    EXPECT_TRUE(wrong.empty()) << all;
    SetDisplayLanguage(Language::kChinese);
}
