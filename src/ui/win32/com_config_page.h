#pragma once
// The serial page: the port, optional communication and download baud rates (written
// straight into the sheet's product record) and the automatic restart for the upgrade.

#include <cstdint>
#include <string>

#include "ui/win32/wizard_page.h"

namespace qxv {

class CQX_Com_Config : public WizardPage {
  public:
    explicit CQX_Com_Config(CQX_Vantorix_Wizard_Sheet* sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;

    // A port is selected in the list (the page's window exists).
    bool HasPortSelection() const;

    std::string comPort;
    int32_t hiddenRate = 0;
    std::string commRateText = "Default";
    int32_t autoRestart = 0;  // check state: 0 clear, 1 ticked, 2 grey
    std::string downloadRateText = "Default";

  protected:
    void DoDataExchange(bool save) override;
    void OnCommand(int id, int code) override;

  private:
    void OnCommRateChosen();
    void OnDownloadRateChosen();
};

}  // namespace qxv
