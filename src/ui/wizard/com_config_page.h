#pragma once
// The serial page: the port, optional communication and download baud rates (written
// straight into the sheet's product record) and the automatic restart for the upgrade.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/wizard/wizard_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace qxv::qt {

// Lists the device paths of the serial ports that can be opened now.
using SerialPortLister = std::function<std::vector<std::string>()>;
std::vector<std::string> ListSerialPortPaths();

class CQX_Com_Config : public WizardPage {
  public:
    explicit CQX_Com_Config(CQX_Vantorix_Wizard_Sheet* sheet);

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
    void AddPortItem(const QString& path, bool ticked);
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
    SerialPortLister lister_ = ListSerialPortPaths;
};

}  // namespace qxv::qt
