#pragma once
// The serial page: the port, optional communication and download baud rates (written
// straight into the sheet's product record) and the automatic restart for the upgrade.

#include "ui/win32/wizard_page.h"

namespace qxv::win32 {

class CQX_Com_Config : public WizardPage {
  public:
    explicit CQX_Com_Config(CQX_Vantorix_Wizard_Sheet* sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;

    // A port is selected in the list (the page's window exists).
    bool HasPortSelection() const;

  protected:
    void DoDataExchange(bool save) override;
    void OnCommand(int id, int code) override;

  private:
    void OnRateChosen(int listId);
};

}  // namespace qxv::win32
