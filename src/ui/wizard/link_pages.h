#pragma once
// The link type page (TCP or a serial port) and the network page (the receiver's address
// and the restart after the upgrade). Neither moves the wizard itself: Next and Back go
// through the sheet's Navigate.

#include <cstdint>
#include <string>

#include "ui/wizard/wizard_page.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace qxv::qt {

class IpAddressEdit;

class CQX_DataLink_Type : public WizardPage {
  public:
    explicit CQX_DataLink_Type(CQX_Vantorix_Wizard_Sheet* sheet);

    bool OnSetActive() override;
    int OnWizardNext() override;

    QRadioButton* TcpButton() const { return tcp_; }
    QRadioButton* ComButton() const { return com_; }

  protected:
    void DoDataExchange(bool save) override;

  private:
    QButtonGroup* group_;
    QRadioButton* tcp_;
    QRadioButton* com_;
};

class CQX_Network_Config : public WizardPage {
  public:
    explicit CQX_Network_Config(CQX_Vantorix_Wizard_Sheet* sheet);

    int OnWizardBack() override;
    int OnWizardNext() override;
    bool OnWizardFinish() override;
    void OnReopen() override;

    IpAddressEdit* AddressControl() const { return address_; }
    QLineEdit* PortEdit() const { return portEdit_; }
    QCheckBox* RebootCheck() const { return reboot_; }
    // Several receivers at once: Add puts the typed address into the list, Remove takes
    // the selected one out.
    QListWidget* AddressList() const { return addresses_; }
    QPushButton* AddAddressButton() const { return addAddress_; }
    QPushButton* RemoveAddressButton() const { return removeAddress_; }
    void OnAddAddress();
    void OnRemoveAddress();

  protected:
    void DoDataExchange(bool save) override;

  private:
    void ShowAddresses();

    IpAddressEdit* address_;
    QListWidget* addresses_;
    QPushButton* addAddress_;
    QPushButton* removeAddress_;
    QLabel* portLabel_;
    QLineEdit* portEdit_;
    QCheckBox* reboot_;
};

}  // namespace qxv::qt
