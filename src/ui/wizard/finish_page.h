#pragma once
// The summary page: shows the settings the upgrade will use and, on Finish only, writes
// them to the run log.

#include <string>

#include "core/upgrade_settings.h"
#include "ui/wizard/wizard_page.h"

class QPlainTextEdit;

namespace qxv::qt {

class CQX_Wizard_Finish : public WizardPage {
  public:
    explicit CQX_Wizard_Finish(CQX_Vantorix_Wizard_Sheet* sheet);

    bool OnSetActive() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;

    QPlainTextEdit* SummaryEdit() const { return edit_; }

  protected:
    void DoDataExchange(bool save) override;

  private:
    QPlainTextEdit* edit_;
};

}  // namespace qxv::qt
