/*
 * Two wizard pages: one picks TCP or COM, the other collects the receiver addresses. Both keep
 * their data in the sheet's flow record and store their controls there before asking the sheet to
 * move on, so the flow decides on current values. The address being typed is stored separately
 * from the list of added ones: it is written on Next or Finish, while the list is changed in the
 * record at once and then redrawn by ShowAddresses.
 */
#include "ui/wizard/link_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "core/message_box.h"
#include "session/control_ids.h"
#include "ui/wizard/ip_address_edit.h"
#include "ui/wizard/wizard_sheet.h"

namespace qxv::qt {

CQX_DataLink_Type::CQX_DataLink_Type(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, QXV_IDD_LINK_TYPE, 235, 156) {
    Place(WithText(new QLabel(this), QXV_IDC_LINK_TYPE_LABEL), 29, 33, 36, 8);
    tcp_ = new QRadioButton(QStringLiteral("TCP"), this);
    tcp_->setObjectName(QStringLiteral("radioTcp"));
    Place(tcp_, 29, 58, 29, 10);
    com_ = new QRadioButton(QStringLiteral("COM"), this);
    com_->setObjectName(QStringLiteral("radioCom"));
    Place(com_, 29, 78, 31, 10);
    group_ = new QButtonGroup(this);
    // The button ids are the Link values themselves, so DoDataExchange can cast checkedId()
    // straight to Link and look up a button by the stored link.
    group_->addButton(tcp_, static_cast<int>(Link::kTcp));
    group_->addButton(com_, static_cast<int>(Link::kCom));
}

void CQX_DataLink_Type::DoDataExchange(bool save) {
    Link& linkType = Sheet()->Flow().linkType;
    if (save) {
        linkType = static_cast<Link>(group_->checkedId());  // -1 when neither: Link::kNone
        return;
    }
    // A value outside the group unchecks every button, which needs a non-exclusive moment.
    QAbstractButton* target = group_->button(static_cast<int>(linkType));
    // button() returns nullptr when no button has that id, as with Link::kNone.
    if (target != nullptr) {
        target->setChecked(true);
    } else {
        group_->setExclusive(false);
        tcp_->setChecked(false);
        com_->setChecked(false);
        group_->setExclusive(true);
    }
}

bool CQX_DataLink_Type::OnSetActive() {
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageLinkType, false));
    UpdateData(false);
    WizardPage::OnSetActive();
    return true;
}

// Saved before Navigate, so the flow already holds the chosen link when the sheet moves.
int CQX_DataLink_Type::OnWizardNext() {
    UpdateData(true);
    Sheet()->Navigate(kBtnNext);
    return -1;
}

CQX_Network_Config::CQX_Network_Config(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, QXV_IDD_NETWORK, 235, 156) {
    Place(WithText(new QLabel(this), QXV_IDC_NETWORK_LABEL), 20, 21, 90, 8);
    address_ = new IpAddressEdit(this);
    Place(address_, 94, 44, 100, 15);
    Place(WithText(new QLabel(this), QXV_IDC_RECEIVER_IP_LABEL), 20, 46, 63, 8);
    portLabel_ = WithText(new QLabel(this), QXV_IDC_RECEIVER_PORT_LABEL);
    Place(portLabel_, 20, 76, 56, 8);
    portLabel_->hide();
    portEdit_ = new QLineEdit(this);
    portEdit_->setObjectName(QStringLiteral("portEdit"));
    Place(portEdit_, 94, 73, 40, 14);
    // Hidden, so the operator cannot change it, yet it still takes part in DoDataExchange: a save
    // hands back the text the last load put there. A save without an earlier load would replace
    // receiverPort with empty text.
    portEdit_->hide();
    addresses_ = new QListWidget(this);
    addresses_->setObjectName(QStringLiteral("addressList"));
    Place(addresses_, 94, 62, 100, 36);
    addAddress_ = WithCatalogueText(new QPushButton(this), TextId::kAddTarget, QXV_IDC_ADDRESS_ADD);
    addAddress_->setObjectName(QStringLiteral("addAddress"));
    addAddress_->setAutoDefault(false);
    Place(addAddress_, 198, 44, 32, 14);
    removeAddress_ =
        WithCatalogueText(new QPushButton(this), TextId::kRemoveTarget, QXV_IDC_ADDRESS_REMOVE);
    removeAddress_->setObjectName(QStringLiteral("removeAddress"));
    removeAddress_->setAutoDefault(false);
    Place(removeAddress_, 198, 62, 32, 14);
    connect(addAddress_, &QPushButton::clicked, this, [this] { OnAddAddress(); });
    connect(removeAddress_, &QPushButton::clicked, this, [this] { OnRemoveAddress(); });
    reboot_ = WithText(new QCheckBox(this), QXV_IDC_REBOOT);
    reboot_->setObjectName(QStringLiteral("rebootCheck"));
    reboot_->setLayoutDirection(Qt::RightToLeft);  // the text stands left of the box
    Place(reboot_, 20, 107, 83, 10);
}

// Covers the port and the reboot box only. The address goes through OnWizardNext, OnWizardFinish
// and OnReopen, and the address list is edited directly in the record.
void CQX_Network_Config::DoDataExchange(bool save) {
    WizardFlow& flow = Sheet()->Flow();
    if (save) {
        flow.receiverPort = portEdit_->text().toStdString();
        flow.rebootAfterUpgrade = reboot_->checkState() == Qt::Checked;
    } else {
        portEdit_->setText(QString::fromStdString(flow.receiverPort));
        reboot_->setChecked(flow.rebootAfterUpgrade);
    }
}

int CQX_Network_Config::OnWizardBack() {
    Sheet()->Navigate(kBtnBack);
    return -1;
}

int CQX_Network_Config::OnWizardNext() {
    UpdateData(true);
    Sheet()->Flow().receiverIp = address_->text().toStdString();
    Sheet()->Flow().receiverIpParts = address_->FilledParts();
    Sheet()->Navigate(kBtnNext);
    return -1;
}

// Finishing from here does not pass through OnWizardNext, so the same values are stored before the
// base class takes over.
bool CQX_Network_Config::OnWizardFinish() {
    UpdateData(true);
    Sheet()->Flow().receiverIp = address_->text().toStdString();
    Sheet()->Flow().receiverIpParts = address_->FilledParts();
    return WizardPage::OnWizardFinish();
}

void CQX_Network_Config::OnReopen() {
    address_->setText(QString::fromStdString(Sheet()->Flow().receiverIp));
    ShowAddresses();
}

// AddReceiverIp gives back the text to show when it refuses, and an empty string otherwise. The
// typed address stays in the field either way, so it can be corrected.
void CQX_Network_Config::OnAddAddress() {
    const std::string refusal =
        Sheet()->Flow().AddReceiverIp(address_->text().toStdString(), address_->FilledParts());
    if (!refusal.empty()) {
        ShowMessageBox(refusal);
    }
    ShowAddresses();
}

void CQX_Network_Config::OnRemoveAddress() {
    std::vector<std::string>& listed = Sheet()->Flow().receiverIps;
    const int row = addresses_->currentRow();
    // The row serves directly as an index because ShowAddresses lists receiverIps in order.
    // currentRow() is -1 when nothing is current, and then nothing is removed.
    if (row >= 0 && row < static_cast<int>(listed.size())) {
        listed.erase(listed.begin() + row);
    }
    ShowAddresses();
}

// Rebuilds the whole list from receiverIps, which is the real list; the widget is only a view. It
// has to run after each change to the vector, or rows and indexes no longer match.
void CQX_Network_Config::ShowAddresses() {
    addresses_->clear();
    for (const std::string& ip : Sheet()->Flow().receiverIps) {
        addresses_->addItem(QString::fromStdString(ip));
    }
}

}  // namespace qxv::qt
