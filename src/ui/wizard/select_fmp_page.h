#pragma once
// The package page: the operator picks the upgrade package with Browse; the file is
// validated at once, and only an accepted package stays selected.

#include <functional>
#include <optional>
#include <string>

#include "ui/wizard/wizard_page.h"

class QLineEdit;
class QPushButton;

namespace qxv {
class RunLog;
}  // namespace qxv

namespace qxv::qt {

inline constexpr const char* kPackageFilter = "quellis update file(*.*)";

// Asks the operator for a package file: its path, or nothing when cancelled.
using PackageFileChooser = std::function<std::optional<std::string>(QWidget* page)>;

// The file-open dialog: existing files only, every file name matches the filter; it
// opens in folder when one is given (a path typed or pasted into its name box is taken
// as it is).
std::optional<std::string> ChoosePackageWithDialog(QWidget* page, const QString& folder = {});

class CQX_Select_FMP : public WizardPage {
  public:
    explicit CQX_Select_FMP(CQX_Vantorix_Wizard_Sheet* sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;

    // Runs what the Browse button runs.
    void OnBrowse();
    // A file chosen by Browse or dropped on the page: validated, kept when accepted.
    void Choose(const std::string& path);
    void SetFileChooser(PackageFileChooser chooser) { chooser_ = std::move(chooser); }

    QLineEdit* PathEdit() const { return pathEdit_; }
    QPushButton* BrowseButton() const { return browse_; }

    RunLog* runLog = nullptr;  // where validation notes its findings

  protected:
    void DoDataExchange(bool save) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QLineEdit* pathEdit_;
    QPushButton* browse_;
    QString lastFolder_;  // the folder of the last file chosen or dropped
    PackageFileChooser chooser_ = [this](QWidget* page) {
        return ChoosePackageWithDialog(page, lastFolder_);
    };
};

}  // namespace qxv::qt
