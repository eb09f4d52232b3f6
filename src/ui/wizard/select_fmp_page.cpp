/*
 * Gets a package path from the file dialog or from a drop and sends both through Choose, where the
 * sheet's WizardFlow judges it. The accepted state lives in the flow's packagePath; the read-only
 * edit box mirrors it and is reloaded by UpdateData(false). The sheet must have run OnInitDialog
 * before Choose can hand over a run log, since runLog is null until then.
 */
#include "ui/wizard/select_fmp_page.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "core/message_box.h"
#include "core/run_log.h"
#include "session/control_ids.h"
#include "ui/wizard/wizard_sheet.h"

namespace qxv::qt {

std::optional<std::string> ChoosePackageWithDialog(QWidget*, const QString& folder) {
    // No owner, as the operator knows it from the desktop; the pattern in brackets
    // after the shown filter makes every file match, dot or not.
    QFileDialog dialog(nullptr);
    if (!folder.isEmpty()) {
        dialog.setDirectory(folder);
    }
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilter(QString::fromUtf8(kPackageFilter) + QStringLiteral(" (*)"));
    // A cancelled dialog and an accepted one without a selection both end here, so constFirst
    // below never meets an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

CQX_Select_FMP::CQX_Select_FMP(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, QXV_IDD_PACKAGE, 235, 156) {
    Place(WithText(new QLabel(this), QXV_IDC_CHOOSE_PACKAGE_LABEL), 13, 17, 90, 8);
    Place(WithText(new QLabel(this), QXV_IDC_FILE_NAME_LABEL), 14, 51, 28, 8);
    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(QStringLiteral("packagePathEdit"));
    pathEdit_->setReadOnly(true);
    Place(pathEdit_, 14, 66, 160, 14);
    browse_ = WithText(new QPushButton(this), QXV_IDC_BROWSE);
    browse_->setObjectName(QStringLiteral("browseButton"));
    // In a dialog a focused auto-default button takes the Enter key; this leaves Enter to the
    // sheet's default button.
    browse_->setAutoDefault(false);
    Place(browse_, 178, 66, 50, 14);
    connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // A package file dropped on the page is chosen as Browse would choose it.
    setAcceptDrops(true);
}

namespace {

// The one local file a drag carries, or nothing.
std::optional<std::string> DroppedFile(const QMimeData* data) {
    // The order matters: the size test guards constFirst against an empty list. Two files dragged
    // together count as nothing.
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().constFirst().isLocalFile()) {
        return std::nullopt;
    }
    const QString path = data->urls().constFirst().toLocalFile();
    // A folder also arrives as a local URL; isFile turns it away, as it does a path that does not
    // exist.
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return path.toStdString();
}

}  // namespace

void CQX_Select_FMP::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers no drop to a widget that has not accepted the drag on entry.
    if (DroppedFile(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void CQX_Select_FMP::dropEvent(QDropEvent* event) {
    if (const std::optional<std::string> path = DroppedFile(event->mimeData())) {
        event->acceptProposedAction();
        Choose(*path);
    }
}

void CQX_Select_FMP::DoDataExchange(bool save) {
    WizardFlow& flow = Sheet()->Flow();
    if (save) {
        flow.packagePath = pathEdit_->text().toStdString();
    } else {
        pathEdit_->setText(QString::fromStdString(flow.packagePath));
    }
}

bool CQX_Select_FMP::OnInitDialog() {
    WizardPage::OnInitDialog();
    // Acts at once, while the mask OnSetActive posts waits for the event loop, so Next is already
    // off in between.
    Sheet()->EnableNext(false);
    runLog = &RunLog::Instance();
    return true;
}

bool CQX_Select_FMP::OnSetActive() {
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPagePackage, false));
    return WizardPage::OnSetActive();
}

void CQX_Select_FMP::OnBrowse() {
    // Must come before chooser_ runs, because the default chooser reads lastFolder_. A packagePath
    // of /data/a.bin makes the dialog open in /data.
    if (lastFolder_.isEmpty() && !Sheet()->Flow().packagePath.empty()) {
        lastFolder_ = QFileInfo(QString::fromStdString(Sheet()->Flow().packagePath)).absolutePath();
    }
    const std::optional<std::string> chosen = chooser_(this);
    if (!chosen) {
        return;
    }
    Choose(*chosen);
}

void CQX_Select_FMP::Choose(const std::string& path) {
    // Stored before validation, so even a refused file moves the next Browse to its folder.
    lastFolder_ = QFileInfo(QString::fromStdString(path)).absolutePath();
    const WizardFlow::PackageChoice choice = Sheet()->Flow().ChoosePackage(path, runLog);
    if (!choice.message.empty()) {
        ShowMessageBox(choice.message, this);
    }
    if (choice.accepted) {
        // Only the last suffix is dropped: unit.v2.bin gives the title unit.v2.
        setWindowTitle(QFileInfo(QString::fromStdString(path)).completeBaseName());
    }
    // Runs after a refusal too, so the box shows the path the flow holds now, not the one just
    // tried.
    UpdateData(false);
    Sheet()->PostWizardButtons(choice.buttons);
}

}  // namespace qxv::qt
