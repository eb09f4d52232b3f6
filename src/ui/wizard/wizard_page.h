#pragma once
// One page of the wizard sheet. The page keeps its values in members and copies them to
// and from its controls with DoDataExchange; the sheet calls the hooks below as the
// operator moves through the wizard.

#include <QRect>
#include <QWidget>

#include "ui/window/control_text.h"
#include "ui/window/dialog_units.h"

namespace qxv::qt {

class CQX_Vantorix_Wizard_Sheet;

class WizardPage : public QWidget {
  public:
    // dialog: the page's template id, whose table gives the controls their texts;
    // dluWidth x dluHeight is the template's size in dialog units.
    WizardPage(CQX_Vantorix_Wizard_Sheet* sheet, int dialog, int dluWidth, int dluHeight);

    CQX_Vantorix_Wizard_Sheet* Sheet() const { return sheet_; }
    // Exterior pages cover the header band, so the sheet does not paint it.
    bool HidesHeader() const { return hidesHeader_; }
    QSize TemplateSize() const { return units_.Size(dluWidth_, dluHeight_); }
    int DialogId() const { return dialog_; }
    const DialogUnits& Units() const { return units_; }

    // Copies the members into the controls (save false) or the controls into the
    // members (save true).
    void UpdateData(bool save) { DoDataExchange(save); }

    // Called once, the first time the sheet shows the page.
    virtual bool OnInitDialog();
    // Called on every entry; reloads the controls on every entry but the first.
    virtual bool OnSetActive();
    // Called before the sheet leaves the page on its own (the default Back and Next).
    virtual bool OnKillActive();
    // 0: let the sheet go to the previous/next page; -1: stay (the page moved the sheet).
    virtual int OnWizardBack() { return 0; }
    virtual int OnWizardNext() { return 0; }
    // true lets the sheet close with the Finish result.
    virtual bool OnWizardFinish() { return true; }
    // The wizard is opened again: controls that hold a choice outside the data exchange
    // show it as the sheet's choices now have it.
    virtual void OnReopen() {}

    bool IsInitialised() const { return initialised_; }
    void MarkInitialised() { initialised_ = true; }

  protected:
    virtual void DoDataExchange(bool /*save*/) {}
    void SetHidesHeader(bool hides) { hidesHeader_ = hides; }
    // Places a control at its template position (dialog units).
    void Place(QWidget* control, int x, int y, int width, int height);
    // Gives a label or a button its text from the page's table, and its id.
    template <typename Control>
    Control* WithText(Control* control, int id) const {
        return WithControlText(control, dialog_, id);
    }

  private:
    CQX_Vantorix_Wizard_Sheet* sheet_;
    int dialog_;
    DialogUnits units_;
    int dluWidth_;
    int dluHeight_;
    bool hidesHeader_ = false;
    bool initialised_ = false;
    bool firstSetActive_ = true;
};

}  // namespace qxv::qt
