// The wizard's refusals as the operator meets them: a package that validation refuses,
// and TCP for a product that only the serial link serves. Each shows its message box
// and leaves the operator where they were.

#include <windows.h>
// clang-format off
#include <commctrl.h>
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/text_catalogue.h"
#include "core/win32_text.h"
#include "gui_driver.h"
#include "package/package_builder.h"
#include "package/validate.h"
#include "session/control_ids.h"
#include "support/temp_dir.h"
#include "ui/win32/app.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/wizard_sheet.h"

using namespace qxv;
using namespace qxv::win32;
using namespace qxv::test;

namespace {

constexpr const char* kSheetTitle = "Quellis RVK Vantorix Tools";

std::vector<uint8_t> MasterPackage() {
    return BuildMasterPackage("KA731", 0, std::vector<uint8_t>(600, 0x11),
                              {ModuleSpec{"app", 1, std::vector<uint8_t>(3000, 0x22)}});
}

class WizardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES};
        InitCommonControlsEx(&classes);
        InstallWin32MessageBoxes();
    }

    // From the welcome page to the package page, then Browse with path.
    static HWND OpenPackage(const std::string& path) {
        HWND sheet = WaitForDialog(kSheetTitle);
        if (sheet == nullptr || !WaitForPage(sheet, kPageWelcome) ||
            !PressWizardButton(sheet, kIdNextButton) || !WaitForPage(sheet, kPagePackage)) {
            return nullptr;
        }
        Click(ActivePageHandle(sheet), QXV_IDC_BROWSE);
        return ChooseFile(path) ? sheet : nullptr;
    }

    // On to the network page with the slave package at path; the sheet, or null.
    static HWND OpenNetworkPage(const std::string& path) {
        HWND sheet = OpenPackage(path);
        if (sheet == nullptr || !PressWizardButton(sheet, kIdNextButton) ||
            !WaitForPage(sheet, kPageLinkType) || !PressWizardButton(sheet, kIdNextButton) ||
            !WaitForPage(sheet, kPageNetwork)) {
            return nullptr;
        }
        return sheet;
    }

    TempDir dir_;
};

// A button pressed, and its work done when this returns.
void Press(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

TEST_F(WizardTest, RefusedPackageShowsItsMessageAndKeepsNextDisabled) {
    std::vector<uint8_t> corrupt = MasterPackage();
    corrupt.back() ^= 0xFF;  // the body no longer matches its CRC
    WriteFile(dir_.File("corrupt.pkg"), corrupt);

    std::optional<SeenMessageBox> box;
    std::string pathShown = "unread";
    bool nextEnabled = true;
    CQX_Vantorix_Wizard_Sheet sheet;
    Operator op([&] {
        HWND window = OpenPackage(dir_.File("corrupt.pkg"));
        ASSERT_NE(window, nullptr);
        box = WaitForMessageBox();
        HWND page = ActivePageHandle(window);
        WaitForButton(window, kIdNextButton, false);
        pathShown = ItemText(page, QXV_IDC_PACKAGE_PATH);
        nextEnabled = WaitForButton(window, kIdNextButton, true, 500);
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    op.Done();

    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->caption, "QX_Vantorix");
    EXPECT_EQ(box->text, kMsgContentError);
    EXPECT_EQ(pathShown, "");
    EXPECT_FALSE(nextEnabled);
}

TEST_F(WizardTest, TcpForAMasterPackageIsRefusedOnTheLinkTypePage) {
    WriteFile(dir_.File("master.pkg"), MasterPackage());

    std::optional<SeenMessageBox> box;
    bool comPreset = false;
    int pageAfter = -1;
    CQX_Vantorix_Wizard_Sheet sheet;
    Operator op([&] {
        HWND window = OpenPackage(dir_.File("master.pkg"));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(PressWizardButton(window, kIdNextButton));
        ASSERT_TRUE(WaitForPage(window, kPageLinkType));
        HWND page = ActivePageHandle(window);
        // The family of the package chose COM; the operator picks TCP.
        comPreset = SendDlgItemMessageW(page, QXV_IDC_LINK_COM, BM_GETCHECK, 0, 0) == BST_CHECKED;
        SendDlgItemMessageW(page, QXV_IDC_LINK_TCP, BM_CLICK, 0, 0);
        ASSERT_TRUE(PressWizardButton(window, kIdNextButton));
        box = WaitForMessageBox();
        pageAfter = ActivePage(window);
        Snapshot(window, "windows-wizard-link-type");
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    op.Done();

    EXPECT_TRUE(comPreset);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, "KA731 不支持TCP连接方式, 请重新选择 !");
    EXPECT_EQ(pageAfter, kPageLinkType);
}

// An address with parts left blank ("10.1", which the control reads as 10.1.0.0) is
// refused at Next, and the page stays; the whole address goes on.
TEST_F(WizardTest, IncompleteReceiverAddressIsRefusedAtNext) {
    WriteFile(dir_.File("slave.pkg"),
              BuildSlavePackage("KC6E9", 0, std::vector<uint8_t>(4000, 0x5A)));

    std::optional<SeenMessageBox> box;
    int pageAfterRefusal = -1;
    int pageAfterWhole = -1;
    CQX_Vantorix_Wizard_Sheet sheet;
    Operator op([&] {
        HWND window = OpenNetworkPage(dir_.File("slave.pkg"));
        ASSERT_NE(window, nullptr);
        HWND address = GetDlgItem(ActivePageHandle(window), QXV_IDC_RECEIVER_IP);
        // The control's four fields, left to right: the operator types the first two.
        std::vector<HWND> fields;
        for (HWND f = FindWindowExW(address, nullptr, L"Edit", nullptr); f != nullptr;
             f = FindWindowExW(address, f, L"Edit", nullptr)) {
            fields.push_back(f);
        }
        ASSERT_EQ(fields.size(), 4u);
        std::sort(fields.begin(), fields.end(), [](HWND a, HWND b) {
            RECT ra, rb;
            GetWindowRect(a, &ra);
            GetWindowRect(b, &rb);
            return ra.left < rb.left;
        });
        SendMessageW(fields[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"10"));
        SendMessageW(fields[1], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1"));
        ASSERT_TRUE(PressWizardButton(window, kIdNextButton));
        box = WaitForMessageBox();
        pageAfterRefusal = ActivePage(window);
        SendMessageW(address, IPM_SETADDRESS, 0, static_cast<LPARAM>(MAKEIPADDRESS(10, 1, 0, 7)));
        ASSERT_TRUE(PressWizardButton(window, kIdNextButton));
        WaitForPage(window, kPageSummary, 10000);
        pageAfterWhole = ActivePage(window);
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    op.Done();

    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, "接收机的IP地址不完整: 请填写全部四个数 (0-255) !");
    EXPECT_EQ(pageAfterRefusal, kPageNetwork);
    EXPECT_EQ(pageAfterWhole, kPageSummary);
}

// Several receivers at once: Add puts the address shown into the list (a blank one is
// refused with the message Next gives, one listed twice stays once), Remove takes the
// selected one out, and the summary names every listed receiver.
TEST_F(WizardTest, ReceiverAddressListAddsRefusesAndRemoves) {
    WriteFile(dir_.File("slave.pkg"),
              BuildSlavePackage("KC6E9", 0, std::vector<uint8_t>(4000, 0x5A)));

    ChooseDisplayLanguage();  // QXV_LANG: the pictures in each language
    std::vector<SeenMessageBox> boxes;
    std::vector<std::string> listed;
    std::string summary;
    CQX_Vantorix_Wizard_Sheet sheet;
    Operator op([&] {
        HWND window = OpenNetworkPage(dir_.File("slave.pkg"));
        ASSERT_NE(window, nullptr);
        HWND page = ActivePageHandle(window);
        HWND list = GetDlgItem(page, QXV_IDC_ADDRESS_LIST);
        for (LPARAM ip : {MAKEIPADDRESS(10, 0, 0, 7), MAKEIPADDRESS(10, 0, 0, 8),
                          MAKEIPADDRESS(10, 0, 0, 8), LPARAM{0}}) {
            if (ip == 0) {
                SendDlgItemMessageW(page, QXV_IDC_RECEIVER_IP, IPM_CLEARADDRESS, 0, 0);
                PostMessageW(page, WM_COMMAND, MAKEWPARAM(QXV_IDC_ADDRESS_ADD, BN_CLICKED), 0);
                std::optional<SeenMessageBox> box = WaitForMessageBox();
                ASSERT_TRUE(box.has_value());
                boxes.push_back(*box);
            } else {
                SendDlgItemMessageW(page, QXV_IDC_RECEIVER_IP, IPM_SETADDRESS, 0, ip);
                Press(page, QXV_IDC_ADDRESS_ADD);
            }
        }
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        Press(page, QXV_IDC_ADDRESS_REMOVE);
        SendDlgItemMessageW(page, QXV_IDC_RECEIVER_IP, IPM_SETADDRESS, 0,
                            static_cast<LPARAM>(MAKEIPADDRESS(10, 0, 0, 9)));
        Press(page, QXV_IDC_ADDRESS_ADD);
        Press(page, QXV_IDC_ADDRESS_ADD);  // the same address again
        SendDlgItemMessageW(page, QXV_IDC_RECEIVER_IP, IPM_SETADDRESS, 0,
                            static_cast<LPARAM>(MAKEIPADDRESS(10, 0, 0, 10)));
        Press(page, QXV_IDC_ADDRESS_ADD);
        const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            listed.push_back(WideToUtf8(text));
        }
        Snapshot(window, "windows-wizard-network-list");
        ASSERT_TRUE(PressWizardButton(window, kIdNextButton));
        ASSERT_TRUE(WaitForPage(window, kPageSummary, 10000));
        summary = ItemText(ActivePageHandle(window), QXV_IDC_SUMMARY_TEXT);
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    op.Done();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, DisplayText(TextId::kReceiverIpMissing));
    EXPECT_EQ(listed, (std::vector<std::string>{"10.0.0.8", "10.0.0.9", "10.0.0.10"}));
    EXPECT_NE(summary.find("10.0.0.8, 10.0.0.9, 10.0.0.10"), std::string::npos) << summary;
}
