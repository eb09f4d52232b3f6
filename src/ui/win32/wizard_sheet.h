#pragma once
// The configuration wizard: a property sheet in Wizard97 mode with six pages in a fixed
// order, the header band painted above the interior pages, and the navigation that
// routes the operator to the network or the serial page by the link type.

#include <windows.h>

#include <array>
#include <string>

#include "core/upgrade_settings.h"
#include "session/control_ids.h"
#include "session/wizard_flow.h"
#include "ui/win32/com_config_page.h"
#include "ui/win32/finish_page.h"
#include "ui/win32/link_pages.h"
#include "ui/win32/select_fmp_page.h"
#include "ui/win32/welcome_page.h"

namespace qxv::win32 {

class CQX_Vantorix_Wizard_Sheet {
  public:
    CQX_Vantorix_Wizard_Sheet();
    ~CQX_Vantorix_Wizard_Sheet();
    CQX_Vantorix_Wizard_Sheet(const CQX_Vantorix_Wizard_Sheet&) = delete;
    CQX_Vantorix_Wizard_Sheet& operator=(const CQX_Vantorix_Wizard_Sheet&) = delete;

    // Runs the wizard modally: kIdWizFinish after Finish, kIdCancel otherwise. Run again,
    // it opens on the page the choices call for, its pages showing them.
    INT_PTR DoModal();
    HWND Handle() const { return hwnd_; }

    // A new record from the pages as they stand; product refers to this sheet's record.
    UpgradeSettings GetSettings();

    // Moves by the navigation rules (kBtnBack or kBtnNext); always 1.
    int Navigate(int action);

    // Posts the wizard buttons (kWizBack, kWizNext, kWizFinish), so they take effect
    // after the page change under way; a negative mask posts nothing.
    void PostWizardButtons(int flags);
    // Enables or disables the Next button at once, as a page does while it initialises.
    void EnableNext(bool enable);

    // The choices and the decisions on them.
    WizardFlow& Flow() { return flow_; }

    // Told by the pages.
    void PageActivated(WizardPage* page);
    void Finished() { finished_ = true; }

  private:
    static int CALLBACK SheetCallback(HWND hwnd, UINT message, LPARAM lParam);
    static LRESULT CALLBACK SheetSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR self);
    void OnInitDialog(HWND hwnd);
    void PaintHeader(HDC dc);
    void SetActivePage(int index);
    int ActiveIndex() const;

    // The choices first (the pages read and write them), then the pages in page order
    // and the header artwork.
    WizardFlow flow_;
    CQX_Vantorix_Welcome welcome_;
    CQX_Select_FMP selectFmp_;
    CQX_DataLink_Type linkType_;
    CQX_Network_Config network_;
    CQX_Com_Config comConfig_;
    CQX_Wizard_Finish finish_;
    HBITMAP header_ = nullptr;

    std::array<WizardPage*, kPageCount> pages_;
    WizardPage* active_ = nullptr;
    std::wstring caption_;
    std::wstring title_;
    HWND hwnd_ = nullptr;
    bool finished_ = false;
};

}  // namespace qxv::win32
