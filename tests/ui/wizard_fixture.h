#pragma once
// What the wizard's tests share: a recorder for message boxes, packages on disk, and a
// driver that presses the wizard's buttons the way an operator does.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/message_box.h"
#include "package/package_builder.h"
#include "support/temp_dir.h"
#include "ui/wizard/ip_address_edit.h"
#include "ui/wizard/wizard_sheet.h"

namespace qxv::test {

using namespace qxv::qt;

// Records every message box instead of showing it.
class MessageRecorder {
  public:
    MessageRecorder() {
        previous_ =
            SetMessageBoxHandler([this](const MessageBoxRequest& r) { boxes.push_back(r); });
    }
    ~MessageRecorder() { SetMessageBoxHandler(previous_); }
    std::vector<MessageBoxRequest> boxes;

  private:
    MessageBoxHandler previous_;
};

// Runs what is queued, posted button states included.
inline void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

// A valid package for a product of family 1 ("KA731") or family 2 ("KC6E9").
inline std::string WritePackage(const TempDir& dir, const std::string& name, int family,
                                uint32_t commBaud = 9600) {
    const std::vector<uint8_t> image(3000, 0x5A);
    std::vector<uint8_t> bytes =
        family == 1 ? BuildMasterPackage("KA731", commBaud, std::vector<uint8_t>(700, 0x11),
                                         {{"app", 0x1000, image}})
                    : BuildSlavePackage("KC6E9", commBaud, image);
    const std::string path = dir.File(name);
    WriteFile(path, bytes);
    return path;
}

// The same package with one body byte changed: its CRC no longer matches.
inline std::string WriteCorruptPackage(const TempDir& dir, const std::string& name) {
    const std::string path = WritePackage(dir, name, 1);
    std::vector<uint8_t> bytes = ReadFile(path);
    bytes[bytes.size() / 2] ^= 0xFF;
    WriteFile(path, bytes);
    return path;
}

// A shown wizard with a scripted file dialog, no serial ports and no port monitor of its
// own.
class WizardDriver {
  public:
    explicit WizardDriver(std::vector<std::string> ports = {}) {
        sheet.PackagePage().SetFileChooser(
            [this](QWidget*) -> std::optional<std::string> { return nextFile; });
        sheet.SerialPage().SetPortLister([ports] { return ports; });
        // The system's devices do not come and go in a test (a test that follows them
        // gives its own monitor).
        sheet.SerialPage().SetPortMonitorMaker(nullptr);
        sheet.show();
        Settle();
    }

    // One operator step: N Next, B Back, F Finish, P Browse, T or C pick TCP or COM,
    // S type a port, I type the receiver's address.
    void Step(char step) {
        switch (step) {
            case 'N':
                sheet.NextButton()->click();
                break;
            case 'B':
                sheet.BackButton()->click();
                break;
            case 'F':
                sheet.FinishButton()->click();
                break;
            case 'P':
                sheet.PackagePage().BrowseButton()->click();
                break;
            case 'T':
                sheet.LinkTypePage().TcpButton()->click();
                break;
            case 'C':
                sheet.LinkTypePage().ComButton()->click();
                break;
            case 'S':
                sheet.SerialPage().PortList()->setEditText(QString::fromStdString(port));
                break;
            case 'I':
                sheet.NetworkPage().AddressControl()->setText(QString::fromStdString(address));
                break;
            default:
                break;
        }
        Settle();
    }
    void Steps(const std::string& steps) {
        for (char c : steps) {
            Step(c);
        }
    }
    // Steps as an operator who fills in every page: the network page gets an address and
    // the reboot box, the serial page its first listed port. visit is called on the page
    // the wizard starts on and after every step.
    void Walk(const std::string& steps, const std::function<void()>& visit) {
        visit();
        for (char c : steps) {
            Step(c);
            if (sheet.GetActiveIndex() == kPageNetwork) {
                sheet.NetworkPage().AddressControl()->setText(QString::fromStdString(address));
                sheet.NetworkPage().RebootCheck()->setChecked(true);
            }
            if (sheet.GetActiveIndex() == kPageSerial) {
                sheet.SerialPage().PortList()->setCurrentIndex(0);
                Settle();
            }
            visit();
        }
    }
    // "page:buttons", e.g. "4:1" for the serial page with Back only.
    // The buttons are read from what the operator sees, not from the sheet's bookkeeping.
    std::string State() const {
        int buttons = 0;
        if (sheet.BackButton()->isEnabled()) {
            buttons |= kWizBack;
        }
        if (!sheet.NextButton()->isHidden() && sheet.NextButton()->isEnabled()) {
            buttons |= kWizNext;
        }
        if (!sheet.FinishButton()->isHidden() && sheet.FinishButton()->isEnabled()) {
            buttons |= kWizFinish;
        }
        return std::to_string(sheet.GetActiveIndex()) + ":" + std::to_string(buttons);
    }

    CQX_Vantorix_Wizard_Sheet sheet;
    std::optional<std::string> nextFile;
    std::string port = "/dev/ttyQXV0";
    std::string address = "192.168.1.20";
};

}  // namespace qxv::test
