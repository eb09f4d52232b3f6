#pragma once
// The link type page (TCP or a serial port) and the network page (the receiver's address
// and the restart after the upgrade). Neither moves the wizard itself: Next and Back go
// through the sheet's Navigate.

#include "ui/win32/wizard_page.h"

namespace qxv::win32 {

class CQX_DataLink_Type : public WizardPage {
  public:
    explicit CQX_DataLink_Type(CQX_Vantorix_Wizard_Sheet* sheet);

    bool OnSetActive() override;
    int OnWizardNext() override;

  protected:
    void DoDataExchange(bool save) override;
};

class CQX_Network_Config : public WizardPage {
  public:
    explicit CQX_Network_Config(CQX_Vantorix_Wizard_Sheet* sheet);

    // The address control starts blank, or with the address given before when the wizard
    // is opened again.
    bool OnInitDialog() override;

    int OnWizardBack() override;
    int OnWizardNext() override;
    bool OnWizardFinish() override;

  protected:
    void DoDataExchange(bool save) override;
    void OnCommand(int id, int code) override;

  private:
    // The address as the address control shows it.
    void ReadAddress();
    // Several boards at once: Add puts the address shown into the list (refused as Next
    // refuses it), Remove takes the selected one out.
    void OnAddAddress();
    void OnRemoveAddress();
    void ShowAddresses();
};

}  // namespace qxv::win32
