#include "ui/win32/select_fmp_page.h"

#include <commdlg.h>

#include <filesystem>
#include <vector>

#include "core/run_log.h"
#include "core/win32_text.h"
#include "package/validate.h"
#include "ui/win32/resource.h"
#include "ui/win32/ui_text.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv {

std::optional<std::string> ChoosePackageWithDialog() {
    // One filter entry, "quellis update file(*.*)" matching *.*, and the initial name *.*.
    static const wchar_t kFilter[] = L"quellis update file(*.*)\0*.*\0";
    std::vector<wchar_t> file(32768, L'\0');
    wcscpy(file.data(), L"*.*");
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = nullptr;
    dialog.lpstrFilter = kFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrDefExt = L"*";
    dialog.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&dialog)) {
        return std::nullopt;
    }
    return WideToUtf8(file.data());
}

CQX_Select_FMP::CQX_Select_FMP(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, IDD_SELECT_FMP) {}

void CQX_Select_FMP::DoDataExchange(bool save) {
    if (save) {
        packagePath = DlgItemTextUtf8(Handle(), IDC_PACKAGE_PATH);
    } else {
        SetDlgItemTextUtf8(Handle(), IDC_PACKAGE_PATH, packagePath);
    }
}

bool CQX_Select_FMP::OnInitDialog() {
    Sheet()->EnableNext(false);
    runLog = &RunLog::Instance();
    return true;
}

bool CQX_Select_FMP::OnSetActive() {
    Sheet()->PostWizardButtons(packagePath.empty() ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
    return WizardPage::OnSetActive();
}

void CQX_Select_FMP::OnCommand(int id, int code) {
    if (id == IDC_BROWSE && code == BN_CLICKED) {
        OnBrowse();
    }
}

void CQX_Select_FMP::OnBrowse() {
    const std::optional<std::string> chosen = ChoosePackageWithDialog();
    if (!chosen) {
        return;
    }
    packagePath = *chosen;
    ProductInfo candidate;
    if (ValidatePackage(packagePath, candidate, Handle()) < 0) {
        packagePath.clear();
        Sheet()->PostWizardButtons(PSWIZB_BACK);
        UpdateData(false);
        return;
    }
    Sheet()->Product() = candidate;
    Sheet()->LinkTypePage().linkType = candidate.family == kFamilySlave ? kLinkTcp : kLinkCom;
    SetWindowTextW(Handle(), std::filesystem::path(Utf8ToWide(packagePath)).stem().c_str());
    UpdateData(false);
    Sheet()->PostWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
}

}  // namespace qxv
