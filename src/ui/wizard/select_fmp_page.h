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

// The file-open dialog: existing files only, every file name matches the filter.
std::optional<std::string> ChoosePackageWithDialog(QWidget* page);

class CQX_Select_FMP : public WizardPage {
  public:
    explicit CQX_Select_FMP(CQX_Vantorix_Wizard_Sheet* sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;

    // Runs what the Browse button runs.
    void OnBrowse();
    void SetFileChooser(PackageFileChooser chooser) { chooser_ = std::move(chooser); }

    QLineEdit* PathEdit() const { return pathEdit_; }
    QPushButton* BrowseButton() const { return browse_; }

    RunLog* runLog = nullptr;  // where validation notes its findings

  protected:
    void DoDataExchange(bool save) override;

  private:
    QLineEdit* pathEdit_;
    QPushButton* browse_;
    PackageFileChooser chooser_ = ChoosePackageWithDialog;
};

}  // namespace qxv::qt
