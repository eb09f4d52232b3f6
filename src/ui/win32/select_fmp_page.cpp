/*
 * Takes an upgrade package from the Browse dialog or from a file dropped on the page. Both ways
 * end in Choose, which passes the path to the flow, shows any message that comes back and then
 * redraws the path and the wizard buttons from the flow's answer. The page itself holds no path:
 * the edit control mirrors the flow's packagePath.
 */
#include "ui/win32/select_fmp_page.h"

#include <commdlg.h>
#include <shellapi.h>

#include <filesystem>
#include <vector>

#include "core/message_box.h"
#include "core/run_log.h"
#include "core/win32_text.h"
#include "session/control_ids.h"
#include "ui/win32/ui_text.h"
#include "ui/win32/wizard_sheet.h"

namespace qxv::win32 {

std::optional<std::string> ChoosePackageWithDialog(HWND owner) {
    // One filter entry, "quellis update file(*.*)" matching *.*, and the initial name *.*.
    static const wchar_t kFilter[] = L"quellis update file(*.*)\0*.*\0";
    // The buffer has room for long paths, well beyond MAX_PATH, and also carries the initial name
    // into the dialog.
    std::vector<wchar_t> file(32768, L'\0');
    wcscpy(file.data(), L"*.*");
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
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
    : WizardPage(sheet, QXV_IDD_PACKAGE) {}

void CQX_Select_FMP::DoDataExchange(bool save) {
    std::string& packagePath = Sheet()->Flow().packagePath;
    if (save) {
        packagePath = DlgItemTextUtf8(Handle(), QXV_IDC_PACKAGE_PATH);
    } else {
        SetDlgItemTextUtf8(Handle(), QXV_IDC_PACKAGE_PATH, packagePath);
    }
}

bool CQX_Select_FMP::OnInitDialog() {
    Sheet()->EnableNext(false);
    runLog = &RunLog::Instance();
    // A package file dropped on the page is chosen as Browse would choose it.
    DragAcceptFiles(Handle(), TRUE);
    return true;
}

bool CQX_Select_FMP::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result) {
    if (message != WM_DROPFILES) {
        return false;
    }
    auto* drop = reinterpret_cast<HDROP>(wParam);
    // The index 0xFFFFFFFF asks for the number of files. A drop of two or more is ignored as a
    // whole, since no single package could be picked from it.
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        std::vector<wchar_t> file(32768, L'\0');
        if (DragQueryFileW(drop, 0, file.data(), static_cast<UINT>(file.size())) > 0) {
            Choose(WideToUtf8(file.data()));
        }
    }
    // This frees the memory the system allocated for the drop, so it runs whether or not a file
    // was taken.
    DragFinish(drop);
    result = 0;
    return true;
}

bool CQX_Select_FMP::OnSetActive() {
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPagePackage, false));
    return WizardPage::OnSetActive();
}

void CQX_Select_FMP::OnCommand(int id, int code) {
    if (id == QXV_IDC_BROWSE && code == BN_CLICKED) {
        OnBrowse();
    }
}

void CQX_Select_FMP::OnBrowse() {
    const std::optional<std::string> chosen =
        ChoosePackageWithDialog(GetAncestor(Handle(), GA_ROOT));
    if (!chosen) {
        return;
    }
    Choose(*chosen);
}

void CQX_Select_FMP::Choose(const std::string& path) {
    const WizardFlow::PackageChoice choice = Sheet()->Flow().ChoosePackage(path, runLog);
    if (!choice.message.empty()) {
        ShowMessageBox(choice.message, Handle());
    }
    if (choice.accepted) {
        // The page's text is the file's title: its name without the extension.
        SetWindowTextW(Handle(), std::filesystem::path(Utf8ToWide(path)).stem().c_str());
    }
    // After a refusal too, the control is set from the flow, so it shows the path the flow holds
    // and not necessarily the one just tried.
    UpdateData(false);
    Sheet()->PostWizardButtons(choice.buttons);
}

}  // namespace qxv::win32
