/*
 * Shows a title and an explanation over a background the page paints itself. The labels start with
 * placeholders; OnInitDialog fills in the title once, and OnSetActive sets the explanation again
 * on every entry.
 */
#include "ui/wizard/welcome_page.h"

#include <QLabel>
#include <QPainter>

#include "artwork.h"
#include "session/control_ids.h"
#include "session/wizard_texts.h"
#include "ui/wizard/wizard_sheet.h"

namespace qxv::qt {

CQX_Vantorix_Welcome::CQX_Vantorix_Welcome(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, QXV_IDD_WELCOME, 269, 159), picture_(WelcomePicture()) {
    // While this page is active the sheet reads the flag to hide its separator and to return an
    // empty HeaderRect.
    SetHidesHeader(true);
    // Placeholders until the page is first shown, as the template has them.
    title_ = new QLabel(QStringLiteral("[TITLE]"), this);
    title_->setProperty(kControlIdProperty, QXV_IDC_WELCOME_TITLE);
    title_->setObjectName(QStringLiteral("welcomeTitle"));
    title_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    title_->setWordWrap(true);
    Place(title_, 117, 25, 145, 28);
    explanation_ = new QLabel(QStringLiteral("[EXPLANATION]"), this);
    explanation_->setProperty(kControlIdProperty, QXV_IDC_WELCOME_TEXT);
    explanation_->setObjectName(QStringLiteral("welcomeExplanation"));
    explanation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    explanation_->setWordWrap(true);
    Place(explanation_, 116, 72, 121, 71);
}

bool CQX_Vantorix_Welcome::OnInitDialog() {
    WizardPage::OnInitDialog();
    WithText(title_, QXV_IDC_WELCOME_TITLE);
    // Starts from the page's own font, so the title differs from it only in size and weight.
    titleFont_ = font();
    titleFont_.setPixelSize(kWelcomeTitlePixelHeight);
    titleFont_.setBold(true);
    title_->setFont(titleFont_);
    setWindowTitle(QString::fromUtf8(kPageCaption));
    return true;
}

bool CQX_Vantorix_Welcome::OnSetActive() {
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageWelcome, false));
    WithText(explanation_, QXV_IDC_WELCOME_TEXT);
    setWindowTitle(QString::fromUtf8(kPageCaption));
    return WizardPage::OnSetActive();
}

void CQX_Vantorix_Welcome::paintEvent(QPaintEvent*) {
    // The labels draw no background of their own, so the texts sit straight on the white.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!picture_.isNull()) {
        // Drawing to a point does not scale: at most the picture's top-left 164 by 314 pixels
        // appear, and a larger page stays white around them.
        painter.drawPixmap(QPoint(0, 0), picture_, QRect(0, 0, 164, 314));
    }
}

}  // namespace qxv::qt
