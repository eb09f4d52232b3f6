#pragma once
// An IPv4 address field in four parts. Its text has the four parts joined by dots, an
// empty part reading as 0, so a blank field reads "0.0.0.0".

#include <QFrame>

class QLineEdit;

namespace qxv::qt {

class IpAddressEdit : public QFrame {
  public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    QString text() const;
    // Fills the parts from dotted text; missing or invalid parts stay empty.
    void setText(const QString& text);
    bool isBlank() const;
    // How many of the four parts hold a number.
    int FilledParts() const;
    QLineEdit* Part(int index) const { return parts_[index]; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* parts_[4];
    int advancedTo_ = -1;  // the part the caret moved on to after three digits
};

}  // namespace qxv::qt
