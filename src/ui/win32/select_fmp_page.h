#pragma once
// The package page: the operator picks the upgrade package with Browse; the file is
// validated at once, and only an accepted package stays selected.

#include <optional>
#include <string>

#include "ui/win32/wizard_page.h"

namespace qxv {
class RunLog;
}  // namespace qxv

namespace qxv::win32 {

// The file-open dialog over owner (the wizard, which stays disabled while it is open):
// existing files only, every name matches. The chosen file's full path, or nothing when
// the operator cancels.
std::optional<std::string> ChoosePackageWithDialog(HWND owner);

class CQX_Select_FMP : public WizardPage {
  public:
    explicit CQX_Select_FMP(CQX_Vantorix_Wizard_Sheet* sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;

    RunLog* runLog = nullptr;

  protected:
    void DoDataExchange(bool save) override;
    void OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

  private:
    void OnBrowse();
    // A file chosen by Browse or dropped on the page: validated, kept when accepted.
    void Choose(const std::string& path);
};

}  // namespace qxv::win32
