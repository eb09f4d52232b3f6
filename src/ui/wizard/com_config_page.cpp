/*
 * Lets the operator choose serial ports and rates and keeps the choices in the sheet's flow
 * record. OnInitDialog starts the port monitor and lists the ports; a reported change or the
 * refresh button runs RefreshPorts again, which rebuilds both port controls around what was typed,
 * ticked or added. A tick reaches the record at once, the typed port only in OnWizardNext. A rate
 * choice passes through the flow between a save and a load, so the edits show the flow's answer.
 * RefreshPorts, OnAddPort and OnReopen block the port controls' signals while changing them,
 * because the handlers write the record or post buttons.
 */
#include "ui/wizard/com_config_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>

#include "package/product.h"
#include "serial/port_list.h"
#include "session/control_ids.h"
#include "ui/wizard/wizard_sheet.h"

namespace qxv::qt {

namespace {

// The desktop's three-state box goes clear, ticked, grey; Qt's own order puts grey second.
class ThreeStateCheckBox : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    void nextCheckState() override {
        // Indexed by the current state in Qt's numbering: Unchecked 0, PartiallyChecked 1, Checked
        // 2. A ticked box reads kNext[2] and turns grey; a grey one reads kNext[1] and turns
        // clear.
        static constexpr Qt::CheckState kNext[] = {Qt::Checked, Qt::Unchecked,
                                                   Qt::PartiallyChecked};
        setCheckState(kNext[checkState()]);
    }
};

// Check states as the page keeps them: 0 clear, 1 ticked, 2 grey.
int32_t FromCheckState(Qt::CheckState state) {
    // Mapped by name, not cast: Qt numbers Checked as 2, which the page's own numbering reads as
    // grey.
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

// What a port list item keeps: the port's path, and whether it was added by hand.
constexpr int kPathRole = Qt::UserRole;
// Set only on marked items. An item without it returns an invalid QVariant, which toBool() reads
// as false.
constexpr int kAddedRole = Qt::UserRole + 1;

Qt::CheckState ToCheckState(int32_t value) {
    return value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

// The slot's name, then what is known about it, a line each; shown as plain text
// whatever the device calls itself.
QString SlotToolTip(const SerialPortInfo& port) {
    const SlotDetails details = DetailsOf(port);
    std::string text = SlotName(port);
    for (const std::string* part :
         {&details.place, &details.device, &details.adapter, &details.byId}) {
        if (!part->empty()) {
            text += "\n" + *part;
        }
    }
    return Qt::convertFromPlainText(QString::fromStdString(text), Qt::WhiteSpaceNormal);
}

}  // namespace

void CQX_Com_Config::SetPortLister(SerialPathLister lister) {
    // The wrapped lister runs afresh on each call, so a refresh sees the current paths. Only
    // devicePath is filled in; the other fields keep their defaults.
    lister_ = [lister = std::move(lister)] {
        std::vector<SerialPortInfo> ports;
        for (const std::string& path : lister()) {
            SerialPortInfo port;
            port.devicePath = path;
            ports.push_back(std::move(port));
        }
        return ports;
    };
}

std::unique_ptr<PortMonitor> MakeSystemPortMonitor() {
    std::string problem;  // without a monitor the refresh button still lists them again
    return CreateSystemPortMonitor(&problem);
}

// The monitor's listener captures this and posts calls to it from another thread, so the monitor
// goes first, while the page is still whole.
CQX_Com_Config::~CQX_Com_Config() {
    monitor_.reset();
}

CQX_Com_Config::CQX_Com_Config(CQX_Vantorix_Wizard_Sheet* sheet)
    : WizardPage(sheet, QXV_IDD_SERIAL, 235, 156) {
    Place(WithText(new QLabel(this), QXV_IDC_SERIAL_LABEL), 25, 28, 58, 8);
    Place(WithText(new QLabel(this), QXV_IDC_PORT_LABEL), 25, 42, 36, 8);
    // Editable, so a port the enumeration cannot know (a simulated board's link, say)
    // can be typed as a device path.
    portList_ = new QComboBox(this);
    portList_->setObjectName(QStringLiteral("portList"));
    portList_->setEditable(true);
    // With NoInsert, pressing Enter on a typed path does not add it to the drop-down; OnAddPort is
    // the way to keep one.
    portList_->setInsertPolicy(QComboBox::NoInsert);
    Place(portList_, 69, 39, 110, 12);
    // Boards plugged in after the page was built: the list is made again on request.
    refreshButton_ = WithText(new QPushButton(this), QXV_IDC_PORT_REFRESH);
    refreshButton_->setObjectName(QStringLiteral("refreshPorts"));
    refreshButton_->setAutoDefault(false);
    Place(refreshButton_, 183, 38, 37, 14);
    connect(refreshButton_, &QPushButton::clicked, this, [this] { RefreshPorts(); });
    addPort_ = WithCatalogueText(new QPushButton(this), TextId::kAddTarget, QXV_IDC_PORT_ADD);
    addPort_->setObjectName(QStringLiteral("addPort"));
    addPort_->setAutoDefault(false);
    Place(addPort_, 183, 22, 37, 14);
    connect(addPort_, &QPushButton::clicked, this, [this] { OnAddPort(); });
    portChecks_ = new QListWidget(this);
    portChecks_->setObjectName(QStringLiteral("portChecks"));
    portChecks_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A slot's by-path name differs from its neighbours' at its end (the hub port).
    portChecks_->setTextElideMode(Qt::ElideLeft);
    Place(portChecks_, 150, 89, 78, 54);
    // itemChanged fires for changes made by code as well as for clicks, and for other item data as
    // well as the tick. Code that fills the list therefore blocks it, or a half-built list would
    // be written to comPorts.
    connect(portChecks_, &QListWidget::itemChanged, this, [this] {
        Sheet()->Flow().comPorts = TickedPorts();
        OnPortTextChanged();
    });
    Place(WithText(new QLabel(this), QXV_IDC_COMM_RATE_LABEL), 23, 60, 44, 8);
    commRates_ = new QComboBox(this);
    commRates_->setObjectName(QStringLiteral("commRateList"));
    commRates_->setEditable(true);
    commRates_->setInsertPolicy(QComboBox::NoInsert);
    // Rows must keep the order of CommRates(): the bare row index goes to ChooseCommRate, and
    // CommRateIndex gives one back in OnReopen.
    for (int32_t rate : CommRates()) {
        commRates_->addItem(QString::number(rate));
    }
    Place(commRates_, 72, 58, 61, 12);
    commRateEdit_ = new QLineEdit(this);
    commRateEdit_->setObjectName(QStringLiteral("commRateEdit"));
    commRateEdit_->setReadOnly(true);
    Place(commRateEdit_, 139, 59, 81, 12);
    Place(WithText(new QLabel(this), QXV_IDC_DOWNLOAD_RATE_LABEL), 23, 78, 44, 8);
    downloadRates_ = new QComboBox(this);
    downloadRates_->setObjectName(QStringLiteral("downloadRateList"));
    downloadRates_->setEditable(true);
    downloadRates_->setInsertPolicy(QComboBox::NoInsert);
    for (int32_t rate : DownloadRates()) {
        downloadRates_->addItem(QString::number(rate));
    }
    Place(downloadRates_, 72, 75, 61, 12);
    downloadRateEdit_ = new QLineEdit(this);
    downloadRateEdit_->setObjectName(QStringLiteral("downloadRateEdit"));
    downloadRateEdit_->setReadOnly(true);
    Place(downloadRateEdit_, 139, 76, 81, 12);
    auto* note = WithText(new QLabel(this), QXV_IDC_RESTART_HINT);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(note, 23, 101, 123, 38);
    autoRestartCheck_ = WithText(new ThreeStateCheckBox(this), QXV_IDC_AUTO_RESTART);
    autoRestartCheck_->setObjectName(QStringLiteral("autoRestartCheck"));
    autoRestartCheck_->setTristate(true);
    Place(autoRestartCheck_, 164, 145, 64, 10);
    confirmButton_ = WithText(new QPushButton(this), QXV_IDC_CONFIRM_RATE);
    confirmButton_->setAutoDefault(false);
    Place(confirmButton_, 157, 7, 61, 14);
    hiddenRateEdit_ = new QLineEdit(this);
    Place(hiddenRateEdit_, 69, 7, 79, 14);

    // editTextChanged also fires when code sets the text. activated and clicked come only from the
    // operator, so setting an index or a check state from code does not run the three handlers
    // below.
    connect(portList_, &QComboBox::editTextChanged, this, [this] { OnPortTextChanged(); });
    connect(commRates_, &QComboBox::activated, this, [this] { OnCommRateChosen(); });
    connect(downloadRates_, &QComboBox::activated, this, [this] { OnDownloadRateChosen(); });
    connect(autoRestartCheck_, &QCheckBox::clicked, this, [this] { UpdateData(true); });
}

// Saves the controls to the flow record or loads them from it. The ports are not part of it; they
// have their own paths. A load has to come before the first save: an empty hiddenRateEdit_ would
// be stored as 0, since toInt() gives 0 for text that is no number.
void CQX_Com_Config::DoDataExchange(bool save) {
    WizardFlow& flow = Sheet()->Flow();
    if (save) {
        flow.hiddenRate = hiddenRateEdit_->text().toInt();
        flow.commRateText = commRateEdit_->text().toStdString();
        flow.downloadRateText = downloadRateEdit_->text().toStdString();
        flow.autoRestart = FromCheckState(autoRestartCheck_->checkState());
    } else {
        hiddenRateEdit_->setText(QString::number(flow.hiddenRate));
        commRateEdit_->setText(QString::fromStdString(flow.commRateText));
        downloadRateEdit_->setText(QString::fromStdString(flow.downloadRateText));
        autoRestartCheck_->setCheckState(ToCheckState(flow.autoRestart));
    }
}

bool CQX_Com_Config::OnInitDialog() {
    WizardPage::OnInitDialog();
    Sheet()->EnableNext(false);
    portList_->clear();
    commRates_->setCurrentIndex(kCommRateStartIndex);
    downloadRates_->setCurrentIndex(0);
    confirmButton_->hide();
    hiddenRateEdit_->hide();
    // A second run keeps the monitor it has. The maker is tested too, because calling an empty
    // std::function throws. The listener is in place before the first listing, so a change
    // reported meanwhile queues another one.
    if (monitor_ == nullptr && monitorMaker_) {
        monitor_ = monitorMaker_();
        if (monitor_ != nullptr) {
            // On the monitor's thread: the list is made again on the UI thread; a change
            // queued when the page goes is dropped with it.
            monitor_->SetListener([this](const PortChange&) {
                QMetaObject::invokeMethod(
                    this, [this] { RefreshPorts(); }, Qt::QueuedConnection);
            });
        }
    }
    RefreshPorts();
    return true;
}

void CQX_Com_Config::RefreshPorts() {
    // Adding items must not pick one for the operator; the text typed or chosen stays.
    const QString kept = portList_->currentText();
    const std::vector<SerialPortInfo> ports = lister_();
    {
        const QSignalBlocker quiet(portList_);
        portList_->clear();
        for (const SerialPortInfo& port : ports) {
            portList_->addItem(QString::fromStdString(SlotName(port)));
            portList_->setItemData(portList_->count() - 1, SlotToolTip(port), Qt::ToolTipRole);
        }
        // The first item added to an empty combo box becomes current by itself, which would choose
        // a port. Index -1 undoes that but also clears the edit, so the kept text has to be put
        // back after it.
        portList_->setCurrentIndex(-1);
        portList_->setEditText(kept);
    }
    {
        // The ticked ports and the ones added by hand stay, ticked or not.
        const QSignalBlocker quiet(portChecks_);
        // Paths and ticks are copied out first, since clear() deletes the items that hold them.
        std::vector<std::pair<QString, bool>> keptChecks;
        for (int i = 0; i < portChecks_->count(); ++i) {
            const QListWidgetItem* item = portChecks_->item(i);
            if (item->checkState() == Qt::Checked || item->data(kAddedRole).toBool()) {
                keptChecks.emplace_back(item->data(kPathRole).toString(),
                                        item->checkState() == Qt::Checked);
            }
        }
        portChecks_->clear();
        for (const SerialPortInfo& port : ports) {
            AddPortItem(QString::fromStdString(SlotName(port)), false, SlotToolTip(port));
        }
        // Listed ports went in first, so a kept path that is still present finds its item, keeps
        // the full tooltip and only regains its tick. A path no longer listed gets an item of its
        // own. For example, with A and B ticked and only B listed now, the result is B, then A,
        // both ticked.
        for (const auto& [path, ticked] : keptChecks) {
            AddPortItem(path, ticked);
            FindPortItem(path)->setData(kAddedRole, true);
        }
    }
    OnPortTextChanged();
}

// Compares the whole path, not the text shown: /dev/a/port0 and /dev/b/port0 both show as port0.
// Returns nullptr when the path has no item.
QListWidgetItem* CQX_Com_Config::FindPortItem(const QString& path) const {
    for (int i = 0; i < portChecks_->count(); ++i) {
        if (portChecks_->item(i)->data(kPathRole).toString() == path) {
            return portChecks_->item(i);
        }
    }
    return nullptr;
}

// Adds the path unless it is already listed, so a path has one item at most. ticked can only set a
// tick; false leaves an existing one alone. Callers block the list's signals, as several item
// changes happen here.
void CQX_Com_Config::AddPortItem(const QString& path, bool ticked, const QString& toolTip) {
    QListWidgetItem* item = FindPortItem(path);
    if (item == nullptr) {
        // The list is narrow: it shows the port's name, the end of its path.
        item = new QListWidgetItem(path.section(QLatin1Char('/'), -1), portChecks_);
        item->setData(kPathRole, path);
        item->setToolTip(toolTip.isEmpty() ? path : toolTip);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so clear is set explicitly.
        item->setCheckState(Qt::Unchecked);
    }
    if (ticked) {
        item->setCheckState(Qt::Checked);
    }
}

// Adding a path that is already listed just ticks it. The added mark makes RefreshPorts keep the
// item even after it is unticked. With signals blocked, the record and the buttons are brought up
// to date once, at the end.
void CQX_Com_Config::OnAddPort() {
    const QString path = portList_->currentText();
    if (path.isEmpty()) {
        return;
    }
    {
        const QSignalBlocker quiet(portChecks_);
        AddPortItem(path, true);
        FindPortItem(path)->setData(kAddedRole, true);
    }
    Sheet()->Flow().comPorts = TickedPorts();
    OnPortTextChanged();
}

std::vector<std::string> CQX_Com_Config::TickedPorts() const {
    std::vector<std::string> ticked;
    for (int i = 0; i < portChecks_->count(); ++i) {
        if (portChecks_->item(i)->checkState() == Qt::Checked) {
            ticked.push_back(portChecks_->item(i)->data(kPathRole).toString().toStdString());
        }
    }
    return ticked;
}

bool CQX_Com_Config::HasPortSelection() const {
    return !portList_->currentText().isEmpty() || !TickedPorts().empty();
}

void CQX_Com_Config::OnPortTextChanged() {
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageSerial, HasPortSelection()));
}

bool CQX_Com_Config::OnSetActive() {
    Sheet()->PostWizardButtons(Sheet()->Flow().EntryButtons(kPageSerial, HasPortSelection()));
    Sheet()->Flow().EnterSerialPage();
    // Loaded after EnterSerialPage, so the controls show the record as that call leaves it.
    UpdateData(false);
    return WizardPage::OnSetActive();
}

int CQX_Com_Config::OnWizardBack() {
    Sheet()->Navigate(kBtnBack);
    return -1;
}

// An empty port text leaves comPort as it was, while comPorts is replaced even by an empty list.
// No save is needed here: the rate edits are read-only and the restart box saves itself when
// clicked.
int CQX_Com_Config::OnWizardNext() {
    const std::string text = portList_->currentText().toStdString();
    if (!text.empty()) {
        Sheet()->Flow().comPort = text;
    }
    Sheet()->Flow().comPorts = TickedPorts();
    Sheet()->Navigate(kBtnNext);
    return -1;
}

void CQX_Com_Config::OnReopen() {
    const WizardFlow& flow = Sheet()->Flow();
    const QSignalBlocker quiet(portList_);
    portList_->setEditText(QString::fromStdString(flow.comPort));
    // Without this, the first untick would run the itemChanged handler, which replaces
    // flow.comPorts with what is still ticked, and the ports to restore would be lost before the
    // loop below reads them.
    const QSignalBlocker quietChecks(portChecks_);
    for (int i = 0; i < portChecks_->count(); ++i) {
        portChecks_->item(i)->setCheckState(Qt::Unchecked);
    }
    for (const std::string& path : flow.comPorts) {
        AddPortItem(QString::fromStdString(path), true);
    }
    commRates_->setCurrentIndex(flow.CommRateIndex());
    downloadRates_->setCurrentIndex(flow.DownloadRateIndex());
}

// The save comes first because the load afterwards rewrites the controls from the record, and
// anything not yet stored would be lost. OnDownloadRateChosen works the same way.
void CQX_Com_Config::OnCommRateChosen() {
    UpdateData(true);
    Sheet()->Flow().ChooseCommRate(commRates_->currentIndex());
    UpdateData(false);
}

void CQX_Com_Config::OnDownloadRateChosen() {
    UpdateData(true);
    Sheet()->Flow().ChooseDownloadRate(downloadRates_->currentIndex());
    UpdateData(false);
}

}  // namespace qxv::qt
