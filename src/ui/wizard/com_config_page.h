#pragma once
// The serial page: the port, optional communication and download baud rates (written
// straight into the sheet's product record) and the automatic restart for the upgrade.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/port_list.h"
#include "serial/port_monitor.h"
#include "ui/wizard/wizard_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace qxv::qt {

// Lists the serial ports that can be opened now; the page names each by its slot (the
// by-path name where the system gives one, else the device path) and shows the rest of
// what is known about it as its tooltip. A lister of names gives ports of those paths.
using SerialPortLister = std::function<std::vector<SerialPortInfo>()>;
using SerialPathLister = std::function<std::vector<std::string>()>;
// Makes the monitor whose changes list the ports again (nullptr: none, refresh by hand).
using PortMonitorMaker = std::function<std::unique_ptr<PortMonitor>()>;
std::unique_ptr<PortMonitor> MakeSystemPortMonitor();

class CQX_Com_Config : public WizardPage {
  public:
    explicit CQX_Com_Config(CQX_Vantorix_Wizard_Sheet* sheet);
    // The monitor's thread ends before the page's controls go.
    ~CQX_Com_Config() override;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
    void OnReopen() override;

    // What the rate lists' selection changes run.
    void OnCommRateChosen();
    void OnDownloadRateChosen();

    // A port is chosen (picked from the list or typed, or ticked in the port list).
    bool HasPortSelection() const;
    // Used when the page's controls are created; the default enumerates the system.
    void SetPortLister(SerialPortLister lister) { lister_ = std::move(lister); }
    void SetPortLister(SerialPathLister lister);
    // Used when the page's controls are created; the default follows the system's devices.
    void SetPortMonitorMaker(PortMonitorMaker maker) { monitorMaker_ = std::move(maker); }
    // The monitor the page follows (nullptr when there is none); a port coming or going
    // lists the ports again on the UI thread, keeping the ticked ones ticked.
    PortMonitor* Monitor() const { return monitor_.get(); }

    QComboBox* PortList() const { return portList_; }
    // Lists the ports again, keeping the port text.
    void RefreshPorts();
    // Several boards at once: the ports that open now, each with a check box; Add puts
    // the typed port into it, ticked.
    QListWidget* PortChecks() const { return portChecks_; }
    QPushButton* AddPortButton() const { return addPort_; }
    void OnAddPort();
    QComboBox* CommRateList() const { return commRates_; }
    QComboBox* DownloadRateList() const { return downloadRates_; }
    QLineEdit* CommRateEdit() const { return commRateEdit_; }
    QLineEdit* DownloadRateEdit() const { return downloadRateEdit_; }
    QCheckBox* AutoRestartCheck() const { return autoRestartCheck_; }

  protected:
    void DoDataExchange(bool save) override;

  private:
    void OnPortTextChanged();
    void AddPortItem(const QString& path, bool ticked, const QString& toolTip = QString());
    QListWidgetItem* FindPortItem(const QString& path) const;
    std::vector<std::string> TickedPorts() const;

    QComboBox* portList_;
    QPushButton* refreshButton_ = nullptr;
    QListWidget* portChecks_ = nullptr;
    QPushButton* addPort_ = nullptr;
    QComboBox* commRates_;
    QLineEdit* commRateEdit_;
    QComboBox* downloadRates_;
    QLineEdit* downloadRateEdit_;
    QCheckBox* autoRestartCheck_;
    QPushButton* confirmButton_;
    QLineEdit* hiddenRateEdit_;
    SerialPortLister lister_ = ListSerialPorts;
    PortMonitorMaker monitorMaker_ = MakeSystemPortMonitor;
    std::unique_ptr<PortMonitor> monitor_;
};

}  // namespace qxv::qt
