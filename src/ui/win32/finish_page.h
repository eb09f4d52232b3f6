#pragma once
// The summary page: what the upgrade will use, as a read-only text; Finish writes the
// same text to the run log between two marker lines.

#include <string>

#include "ui/win32/wizard_page.h"

namespace qxv::win32 {

class CQX_Wizard_Finish : public WizardPage {
  public:
    explicit CQX_Wizard_Finish(CQX_Vantorix_Wizard_Sheet* sheet);

    bool OnSetActive() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;

  protected:
    void DoDataExchange(bool save) override;

  private:
    void AlignValues(const std::string& summary);
};

}  // namespace qxv::win32
