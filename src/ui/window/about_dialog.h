#pragma once
// The main window's About box: the program's name and version, and where its run log is.

#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace qxv::qt {

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    // runLogText: the line naming the run log (AboutRunLogText).
    explicit CAboutDlg(QWidget* parent = nullptr, const std::string& runLogText = "");

    QPlainTextEdit* RunLogText() const { return runLog_; }

  private:
    QPlainTextEdit* runLog_ = nullptr;
};

}  // namespace qxv::qt
