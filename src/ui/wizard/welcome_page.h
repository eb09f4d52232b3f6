#pragma once
// The wizard's first page: a white exterior page with the side picture, a bold title and
// an explanation.

#include <QFont>
#include <QPixmap>

#include "ui/wizard/wizard_page.h"

class QLabel;

namespace qxv::qt {

inline constexpr int kWelcomeTitlePixelHeight = 19;

class CQX_Vantorix_Welcome : public WizardPage {
  public:
    explicit CQX_Vantorix_Welcome(CQX_Vantorix_Wizard_Sheet* sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;

    QLabel* TitleLabel() const { return title_; }
    QLabel* ExplanationLabel() const { return explanation_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
    QLabel* title_;
    QLabel* explanation_;
    QFont titleFont_;
};

}  // namespace qxv::qt
