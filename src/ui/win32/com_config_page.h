#pragma once
// The serial page: the port, optional communication and download baud rates (written
// straight into the sheet's product record) and the automatic restart for the upgrade.

#include <memory>
#include <string>

#include "serial/port_monitor.h"
#include "ui/win32/wizard_page.h"

namespace qxv::win32 {

class CQX_Com_Config : public WizardPage {
  public:
    explicit CQX_Com_Config(CQX_Vantorix_Wizard_Sheet* sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;

    // A port is picked from the list or typed in (the page's window exists).
    bool HasPortSelection() const;
    // Lists the ports again, keeping the port text; called by the refresh button and
    // when the system says that devices came or went.
    void RefreshPorts();

  protected:
    void DoDataExchange(bool save) override;
    void OnCommand(int id, int code) override;

  private:
    void OnRateChosen(int listId);
    void FillPorts(const std::string& keep);
    void FollowDevices();

    std::unique_ptr<PortMonitor> monitor_;  // its thread ends before the page goes
};

}  // namespace qxv::win32
