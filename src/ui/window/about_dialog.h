#pragma once
// The main window's About box.

#include <QDialog>

namespace qxv {

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace qxv
