#pragma once
// The serial page: the port, optional communication and download baud rates (written
// straight into the sheet's product record) and the automatic restart for the upgrade.

#include <memory>
#include <string>
#include <vector>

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

    // A port is picked from the list or typed in, or ticked in the port list (the page's
    // window exists).
    bool HasPortSelection() const;
    // Lists the ports again, keeping the port text; called by the refresh button and
    // when the system says that devices came or went.
    void RefreshPorts();

  protected:
    void DoDataExchange(bool save) override;
    void OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

  private:
    // A port in the list of ports to upgrade at once.
    struct PortCheck {
        std::string path;
        std::string description;
        bool ticked = false;
        bool added = false;  // put in with Add: stays when the list is made again
    };

    void OnRateChosen(int listId);
    void FillPorts(const std::string& keep);
    void FollowDevices();
    // Several boards at once: the ports that open now, each with a check box; Add puts
    // the typed port into it, ticked; the ticked and added ones stay on Refresh.
    void FillPortChecks();
    void ShowPortChecks();
    void ReadPortChecks();
    void OnAddPort();
    std::vector<std::string> TickedPorts() const;

    std::unique_ptr<PortMonitor> monitor_;  // its thread ends before the page goes
    std::vector<PortCheck> checks_;
    bool showingChecks_ = false;
};

}  // namespace qxv::win32
