/*
 * Gives the wizard pages their shared font, dialog units and default hooks, which load the
 * controls on entry and save them on leaving.
 */
#include "ui/wizard/wizard_page.h"

#include "core/app_info.h"
#include "ui/wizard/wizard_sheet.h"

namespace qxv::qt {

WizardPage::WizardPage(CQX_Vantorix_Wizard_Sheet* sheet, int dialog, int dluWidth, int dluHeight)
    : QWidget(sheet), sheet_(sheet), dialog_(dialog), dluWidth_(dluWidth), dluHeight_(dluHeight) {
    setFont(DialogFont());
    // Measured from the font set just above; Place depends on these units, so derived constructors
    // can position controls straight away.
    units_ = DialogUnits::ForFont(font());
    setWindowTitle(QString::fromUtf8(kAppName));
    hide();
}

bool WizardPage::OnInitDialog() {
    UpdateData(false);
    return true;
}

bool WizardPage::OnSetActive() {
    // OnInitDialog has just loaded the controls on the first visit.
    if (firstSetActive_) {
        firstSetActive_ = false;
    } else {
        UpdateData(false);
    }
    return true;
}

bool WizardPage::OnKillActive() {
    UpdateData(true);
    return true;
}

void WizardPage::Place(QWidget* control, int x, int y, int width, int height) {
    control->setGeometry(units_.Rect(x, y, width, height));
}

}  // namespace qxv::qt
