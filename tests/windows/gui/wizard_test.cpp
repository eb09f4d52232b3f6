// The wizard's refusals as the operator meets them: a package that validation refuses,
// and TCP for a product that only the serial link serves. Each shows its message box
// and leaves the operator where they were.

#include <windows.h>
// clang-format off
#include <commctrl.h>
// clang-format on
#include <gtest/gtest.h>

#include "gui_driver.h"
#include "package/package_builder.h"
#include "package/validate.h"
#include "session/control_ids.h"
#include "support/temp_dir.h"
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

    TempDir dir_;
};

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
