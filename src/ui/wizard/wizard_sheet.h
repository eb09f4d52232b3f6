#pragma once
// The configuration wizard: six pages in a fixed order, Back/Next/Finish/Cancel, a header
// band above the interior pages, and the navigation that routes the operator to the
// network or the serial page by the link type.

#include <QDialog>
#include <QPixmap>

#include "core/upgrade_settings.h"
#include "package/product.h"
#include "session/control_ids.h"
#include "session/wizard_flow.h"
#include "session/wizard_texts.h"
#include "ui/wizard/com_config_page.h"
#include "ui/wizard/finish_page.h"
#include "ui/wizard/link_pages.h"
#include "ui/wizard/select_fmp_page.h"
#include "ui/wizard/welcome_page.h"

class QFrame;
class QPushButton;

namespace qxv::qt {

class CQX_Vantorix_Wizard_Sheet : public QDialog {
  public:
    explicit CQX_Vantorix_Wizard_Sheet(QWidget* parent = nullptr);
    ~CQX_Vantorix_Wizard_Sheet() override;

    // Runs the wizard modally: kIdWizFinish after Finish, kIdCancel otherwise. Run again,
    // it opens on the page the choices call for, its controls showing them.
    int DoModal();

    // A new record from the pages as they stand; product refers to this sheet's record.
    UpgradeSettings GetSettings();

    // Moves by the navigation rules (action kBtnBack or kBtnNext); always 1.
    int Navigate(int action);

    // Shows the page at index, creating its controls on the first visit, then runs its
    // OnSetActive. The page that is left is not asked to save anything.
    void SetActivePage(int index);
    int GetActiveIndex() const { return active_; }
    WizardPage* GetPage(int index) const;

    // Applies button states now / after the events already queued (as a posted message).
    void SetWizardButtons(int flags);
    void PostWizardButtons(int flags);
    int WizardButtons() const { return buttons_; }
    // Posts a press of a button (kBtnBack, kBtnNext, kBtnFinish, kBtnCancel).
    void PressButton(int button);
    // Enables or disables the Next button directly, as a page does while it initialises.
    void EnableNext(bool enable);

    // The rectangle the header band is painted into; empty while the active page hides it.
    QRect HeaderRect() const;

    ProductInfo& Product() { return flow_.product; }
    // The operator's choices and the wizard's decisions; the pages keep none of their own.
    WizardFlow& Flow() { return flow_; }
    CQX_Vantorix_Welcome& WelcomePage() { return welcome_; }
    CQX_Select_FMP& PackagePage() { return selectFmp_; }
    CQX_DataLink_Type& LinkTypePage() { return linkType_; }
    CQX_Network_Config& NetworkPage() { return network_; }
    CQX_Com_Config& SerialPage() { return comConfig_; }
    CQX_Wizard_Finish& SummaryPage() { return finish_; }

    QPushButton* BackButton() const { return back_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* FinishButton() const { return finishButton_; }
    QPushButton* CancelButton() const { return cancel_; }

    void reject() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void OnBack();
    void OnNext();
    void OnFinish();
    void Layout();

    // The choices first (the pages reach them), then the pages in page order and the
    // header artwork.
    WizardFlow flow_;
    CQX_Vantorix_Welcome welcome_;
    CQX_Select_FMP selectFmp_;
    CQX_DataLink_Type linkType_;
    CQX_Network_Config network_;
    CQX_Com_Config comConfig_;
    CQX_Wizard_Finish finish_;
    QPixmap header_;

    QFrame* headerLine_ = nullptr;
    QFrame* buttonLine_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* finishButton_ = nullptr;
    QPushButton* cancel_ = nullptr;
    int active_ = -1;
    int buttons_ = 0;
    bool initialised_ = false;
};

}  // namespace qxv::qt
