#pragma once
// One page of the wizard sheet: a property page on its dialog template. The page keeps
// its values in members and copies them to and from its controls with DoDataExchange;
// the sheet's notifications reach the hooks below.

#include <windows.h>
// clang-format off
#include <commctrl.h>
#include <prsht.h>
// clang-format on

namespace qxv::win32 {

class CQX_Vantorix_Wizard_Sheet;

class WizardPage {
  public:
    WizardPage(CQX_Vantorix_Wizard_Sheet* sheet, int templateId, DWORD extraFlags = 0);
    virtual ~WizardPage() = default;
    WizardPage(const WizardPage&) = delete;
    WizardPage& operator=(const WizardPage&) = delete;

    CQX_Vantorix_Wizard_Sheet* Sheet() const { return sheet_; }
    // The page's window; null until the sheet first shows the page.
    HWND Handle() const { return hwnd_; }
    // The record the sheet is built from.
    const PROPSHEETPAGEW& PageRecord() const { return record_; }
    bool HidesHeader() const { return (record_.dwFlags & PSP_HIDEHEADER) != 0; }

    // Copies the members into the controls (save false) or the controls into the
    // members (save true).
    void UpdateData(bool save) { DoDataExchange(save); }

    // Called once, when the page's window is created. True lets the system set the focus.
    virtual bool OnInitDialog() { return true; }
    // Called on every entry; reloads the controls on every entry but the first.
    virtual bool OnSetActive();
    // 0: let the sheet go to the previous/next page; -1: stay (the page moved the sheet).
    virtual int OnWizardBack() { return 0; }
    virtual int OnWizardNext() { return 0; }
    // True lets the sheet close with the Finish result.
    virtual bool OnWizardFinish() { return true; }

  protected:
    virtual void DoDataExchange(bool /*save*/) {}
    // A control's command (a click, a selection change).
    virtual void OnCommand(int /*id*/, int /*code*/) {}
    // Any other message; true when the page handled it, with its result in result.
    virtual bool OnMessage(UINT /*message*/, WPARAM, LPARAM, INT_PTR& /*result*/) { return false; }

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnNotify(const NMHDR& header);

    CQX_Vantorix_Wizard_Sheet* sheet_;
    int templateId_;
    PROPSHEETPAGEW record_{};
    HWND hwnd_ = nullptr;
    bool firstSetActive_ = true;
};

}  // namespace qxv::win32
