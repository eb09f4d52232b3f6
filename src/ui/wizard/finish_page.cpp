/*
 * Shows the upgrade summary as read-only text and completes the wizard. OnSetActive has the flow
 * enter the summary first and only then loads the text, so the page shows the flow's current
 * summaryShown. OnWizardFinish runs the flow's Finish before the base class handles the button.
 */
#include "ui/wizard/finish_page.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>

#include "session/control_ids.h"
#include "session/summary_view.h"
#include "ui/wizard/wizard_sheet.h"

namespace qxv::qt {

CQX_Wizard_Finish::CQX_Wizard_Finish(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, QXV_IDD_SUMMARY, 235, 156) {
    Place(WithText(new QLabel(this), QXV_IDC_SUMMARY_LABEL), 29, 11, 64, 8);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("summaryEdit"));
    edit_->setReadOnly(true);
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Place(edit_, 31, 25, 197, 124);
}

void CQX_Wizard_Finish::DoDataExchange(bool save) {
    // The control shows the text with plain line feeds; the member keeps CR LF, which
    // is what the log records.
    std::string& summaryText = Sheet()->Flow().summaryShown;
    // The two directions mirror each other: "A\r\nB" is shown as "A\nB" and saved as "A\r\nB"
    // again.
    if (save) {
        summaryText =
            edit_->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
    } else {
        edit_->setPlainText(QString::fromStdString(summaryText)
                                .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // One tab stop past the longest label: the values line up.
        const QFontMetrics fm(edit_->font());
        // Starts at 0, so a summary without labels still gets a tab stop two spaces wide. With a
        // widest label of 60 pixels and two spaces taking 8, the stop is at 68.
        int widest = 0;
        for (const std::string& label : SummaryLabels(summaryText)) {
            widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(label)));
        }
        edit_->setTabStopDistance(widest + fm.horizontalAdvance(QStringLiteral("  ")));
    }
}

bool CQX_Wizard_Finish::OnSetActive() {
    Sheet()->Flow().EnterSummary();
    UpdateData(false);
    return WizardPage::OnSetActive();
}

int CQX_Wizard_Finish::OnWizardBack() {
    Sheet()->Navigate(kBtnBack);
    return -1;
}

bool CQX_Wizard_Finish::OnWizardFinish() {
    Sheet()->Flow().Finish();
    return WizardPage::OnWizardFinish();
}

}  // namespace qxv::qt
