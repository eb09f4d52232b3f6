// What each wizard page takes from the operator and hands on: the package page's
// validation and presets, the network page's Back, the serial page's rates and check
// box, and the summary page's texts and log lines.

#include <sys/stat.h>

#include <QCheckBox>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/run_log.h"
#include "core/text_catalogue.h"
#include "serial/port_list.h"
#include "serial/port_monitor.h"
#include "session/wizard_targets.h"
#include "support/log_reader.h"
#include "ui/wizard/ip_address_edit.h"
#include "wizard_fixture.h"

using namespace qxv;
using namespace qxv::qt;
using namespace qxv::test;

namespace {

// Everything the log holds after the start, without stamps, as one text.
std::string LogText(const std::string& path) {
    // Every line gets a \r\n behind it, so a block of several lines can be looked for with one
    // find(), line ends included.
    std::string text;
    for (const std::string& line : ReadRunLog(path).lines) {
        text += WithoutStamp(line) + "\r\n";
    }
    return text;
}

// Counts overlapping hits too, because the search goes on one character after the last hit: "aa"
// is in "aaa" twice. An empty word would be found at every position, size() + 1 times in all.
size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

// Makes the choices an operator can make on each page and checks what reaches the sheet's shared
// records. Flow() holds the answers as the pages store them, Product() the package's data together
// with the chosen rates, and GetSettings() the record handed on. The tests of a page walk to it
// with Steps(), act on its controls and compare these records, before or after Next, since some
// answers are stored at once and others only when the page is left by Next. The rate tables and
// the address field are also tested without a sheet.
class WizardPagesTest : public QObject {
    Q_OBJECT

  private slots:
    void packagePresets_data();
    void packagePresets();
    void packageRefusedAfterAccepted();
    void packageDialogCancelled();
    void packageAgainResetsRates();
    void networkBackSavesNothing();
    void networkAddressList();
    void rateTables_data();
    void rateTables();
    void rateChoices_data();
    void rateChoices();
    void autoRestartStates_data();
    void autoRestartStates();
    void portTextKeptWhenEmpty();
    void portListShowsFiveRows();
    void portsListedAgainWhenTheMonitorSaysSo();
    void ipAddressText_data();
    void ipAddressText();
    void droppedPackageIsChosenAsBrowseChoosesIt();
    void summaryTexts_data();
    void summaryTexts();
    void configurationLoggedOnFinishOnly_data();
    void configurationLoggedOnFinishOnly();
};

// linkType is the number behind Flow().linkType: 1 for COM, 0 for TCP. The fixture passes only the
// model name to the package builder, yet the product line must be known as well once the package
// is accepted.
void WizardPagesTest::packagePresets_data() {
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("linkType");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("model");
    QTest::newRow("family 1 gives COM") << 1 << 1 << "KA905"
                                        << "KA731";
    QTest::newRow("family 2 gives TCP") << 2 << 0 << "TERNA"
                                        << "KC6E9";
}

void WizardPagesTest::packagePresets() {
    QFETCH(int, family);
    QFETCH(int, linkType);
    QFETCH(QString, line);
    QFETCH(QString, model);
    TempDir dir;
    MessageRecorder boxes;
    WizardDriver wizard;
    // 38400 differs from the fixture's default of 9600, so the commBaud check shows that the rate
    // was read from this file.
    wizard.nextFile = WritePackage(dir, "board.v2.pkg", family, 38400);
    wizard.Steps("NP");

    const ProductInfo& product = wizard.sheet.Product();
    QCOMPARE(product.family, family);
    QCOMPARE(QString::fromStdString(product.productLine), line);
    QCOMPARE(QString::fromStdString(product.model), model);
    QCOMPARE(product.commBaud, 38400);
    QCOMPARE(static_cast<int>(wizard.sheet.Flow().linkType), linkType);
    QCOMPARE(wizard.sheet.PackagePage().PathEdit()->text(),
             QString::fromStdString(*wizard.nextFile));
    // Only the last suffix is cut: board.v2.pkg gives board.v2, not board.
    QCOMPARE(wizard.sheet.PackagePage().windowTitle(), QStringLiteral("board.v2"));
    QCOMPARE(wizard.sheet.GetSettings().packagePath, *wizard.nextFile);

    // The link type page shows the preset, and the operator may still change it.
    wizard.Step('N');
    QCOMPARE(wizard.sheet.LinkTypePage().ComButton()->isChecked(), linkType == 1);
    QCOMPARE(wizard.sheet.LinkTypePage().TcpButton()->isChecked(), linkType == 0);
    QVERIFY(boxes.boxes.empty());
}

void WizardPagesTest::packageRefusedAfterAccepted() {
    TempDir dir;
    MessageRecorder boxes;
    WizardDriver wizard;
    wizard.nextFile = WritePackage(dir, "good.pkg", 2);
    wizard.Steps("NP");
    QCOMPARE(wizard.State(), std::string("1:3"));

    // The refused package is of family 1 and the accepted one of family 2. Anything taken over
    // from the refused file would therefore show as KA731 or COM in the checks below.
    wizard.nextFile = WriteCorruptPackage(dir, "bad.pkg");
    wizard.Step('P');
    // A refusal drops the path accepted before, and Next with it: 1:3 becomes 1:1. The operator
    // has to choose a package again, even to go on with good.pkg.
    QCOMPARE(wizard.State(), std::string("1:1"));
    QVERIFY(wizard.sheet.PackagePage().PathEdit()->text().isEmpty());
    QVERIFY(wizard.sheet.GetSettings().packagePath.empty());
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QCOMPARE(boxes.boxes[0].text, std::string("升级包文件内容错误!"));
    QCOMPARE(boxes.boxes[0].owner, static_cast<const void*>(&wizard.sheet.PackagePage()));
    // The earlier package's record and preset stay until another package is accepted.
    QCOMPARE(wizard.sheet.Product().model, std::string("KC6E9"));
    QCOMPARE(wizard.sheet.Flow().linkType, Link::kTcp);

    // A file that cannot be opened is refused without a message.
    wizard.nextFile = dir.File("missing.pkg");
    wizard.Step('P');
    QCOMPARE(wizard.State(), std::string("1:1"));
    QCOMPARE(boxes.boxes.size(), size_t(1));

    // A name of control and undecodable bytes names no product: the page's box says the
    // file is no package, and shows none of its bytes.
    std::vector<uint8_t> bytes = BuildSlavePackage("KC6E9", 0, std::vector<uint8_t>(64, 1));
    const std::string name = "\x1b[2J\x07\xff";
    // The 32 bytes from offset 4 are cleared before the six bytes of the new name go in, so no
    // letter of KC6E9 is left to be read. Sealing afterwards makes the name the reason for the
    // refusal, not the CRC.
    std::fill(bytes.begin() + 4, bytes.begin() + 36, 0);
    std::copy(name.begin(), name.end(), bytes.begin() + 4);
    SealPackage(bytes);
    wizard.nextFile = dir.File("odd.pkg");
    WriteFile(*wizard.nextFile, bytes);
    wizard.Step('P');
    QCOMPARE(wizard.State(), std::string("1:1"));
    QCOMPARE(boxes.boxes.size(), size_t(2));
    QCOMPARE(boxes.boxes[1].text, std::string(DisplayText(TextId::kNotAPackage)));

    // A FIFO is refused at once, naming what it is, instead of blocking the page.
    QCOMPARE(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and none
    // does here: a page that simply opened the path would hang this test instead of failing it.
    wizard.nextFile = dir.File("fifo");
    wizard.Step('P');
    QCOMPARE(wizard.State(), std::string("1:1"));
    QCOMPARE(boxes.boxes.size(), size_t(3));
    QCOMPARE(boxes.boxes[2].text,
             "升级包不是普通文件:" + dir.File("fifo") + " (命名管道, a FIFO (named pipe))");
    QCOMPARE(boxes.boxes[2].owner, static_cast<const void*>(&wizard.sheet.PackagePage()));
}

// An empty nextFile is how the scripted dialog reports Cancel. It is tried on a page without a
// package and on one with an accepted package; the second must keep path, product and Next, unlike
// a refused file, which clears the path.
void WizardPagesTest::packageDialogCancelled() {
    TempDir dir;
    WizardDriver wizard;
    wizard.Steps("N");
    wizard.nextFile.reset();
    wizard.Step('P');
    QCOMPARE(wizard.State(), std::string("1:1"));

    const std::string path = WritePackage(dir, "fw.pkg", 1);
    wizard.nextFile = path;
    wizard.Step('P');
    wizard.nextFile.reset();
    wizard.Step('P');
    QCOMPARE(wizard.State(), std::string("1:3"));
    QCOMPARE(wizard.sheet.Flow().packagePath, path);
    QCOMPARE(wizard.sheet.Product().model, std::string("KA731"));
}

// Accepting a package fills the product record anew, so rates picked earlier on the serial page
// must go, even when the same file is chosen again.
void WizardPagesTest::packageAgainResetsRates() {
    TempDir dir;
    WizardDriver wizard;
    wizard.nextFile = WritePackage(dir, "fw.pkg", 1, 19200);
    wizard.Steps("NPNN");
    CQX_Com_Config& serial = wizard.sheet.SerialPage();
    QCOMPARE(serial.CommRateEdit()->text(), QStringLiteral("default"));
    QCOMPARE(serial.DownloadRateEdit()->text(), QStringLiteral("Default"));
    serial.CommRateList()->setCurrentIndex(9);
    // Setting the index from code does not send activated(), the signal Qt keeps for a choice by
    // the user, so the test calls the page's handler itself.
    serial.OnCommRateChosen();
    serial.DownloadRateList()->setCurrentIndex(2);
    serial.OnDownloadRateChosen();
    QCOMPARE(wizard.sheet.Product().commBaud, 380400);
    QCOMPARE(wizard.sheet.Product().downloadBaud, 460800);

    wizard.Steps("BBP");  // the same package, accepted again
    const ProductInfo& product = wizard.sheet.Product();
    QCOMPARE(product.commBaud, 19200);
    QCOMPARE(product.downloadBaud, 115200);
    QVERIFY(!product.userBaud);
    wizard.Steps("NN");
    QCOMPARE(wizard.sheet.GetActiveIndex(), int(kPageSerial));
    QCOMPARE(serial.CommRateEdit()->text(), QStringLiteral("default"));
}

// Entering the page by Next clears the reboot box but keeps the typed address. The box is ticked,
// the page left by Back, and the box must come back clear; the address must not reach the settings
// until the page is left by Next.
void WizardPagesTest::networkBackSavesNothing() {
    TempDir dir;
    WizardDriver wizard;
    wizard.nextFile = WritePackage(dir, "fw.pkg", 2);
    wizard.Steps("NPNN");
    CQX_Network_Config& network = wizard.sheet.NetworkPage();
    QVERIFY(!network.RebootCheck()->isChecked());
    QVERIFY(network.PortEdit()->isHidden());
    network.RebootCheck()->click();
    network.AddressControl()->setText(QStringLiteral("10.0.0.7"));

    wizard.Steps("BN");  // away by Back, in again by Next
    QCOMPARE(wizard.sheet.GetActiveIndex(), int(kPageNetwork));
    QVERIFY(!network.RebootCheck()->isChecked());
    QVERIFY(!wizard.sheet.GetSettings().rebootAfterUpgrade);
    QVERIFY(wizard.sheet.GetSettings().receiverIp.empty());  // read only when left by Next
    QCOMPARE(network.AddressControl()->text(), QStringLiteral("10.0.0.7"));

    network.RebootCheck()->click();
    // The port field is hidden, but its text is still read into Flow(). GetSettings() hands on
    // 3453 all the same, so the two records are expected to differ here.
    network.PortEdit()->setText(QStringLiteral("9999"));
    wizard.Step('N');
    const UpgradeSettings settings = wizard.sheet.GetSettings();
    QVERIFY(settings.rebootAfterUpgrade);
    QCOMPARE(settings.receiverIp, std::string("10.0.0.7"));
    QCOMPARE(settings.receiverPort, std::string("3453"));
    QCOMPARE(wizard.sheet.Flow().receiverPort, std::string("9999"));
    QCOMPARE(settings.linkType, Link::kTcp);
    QCOMPARE(settings.product, &wizard.sheet.Product());
    QVERIFY(settings.window == nullptr);
}

// Several receivers: Add lists the typed address (once; a blank one is refused with the
// box Next would show), Remove takes the selected one out, Next goes on with the list.
void WizardPagesTest::networkAddressList() {
    TempDir dir;
    MessageRecorder boxes;
    WizardDriver wizard;
    wizard.nextFile = WritePackage(dir, "fw.pkg", 2);
    wizard.Steps("NPNN");
    CQX_Network_Config& network = wizard.sheet.NetworkPage();
    for (const char* ip : {"10.0.0.7", "10.0.0.8", "10.0.0.8", ""}) {
        network.AddressControl()->setText(QString::fromLatin1(ip));
        network.AddAddressButton()->click();
    }
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QCOMPARE(boxes.boxes[0].text, std::string("请输入接收机的IP地址 !"));
    network.AddressList()->setCurrentRow(0);
    network.RemoveAddressButton()->click();
    network.AddressControl()->setText(QStringLiteral("10.0.0.9"));
    network.AddAddressButton()->click();
    QCOMPARE(network.AddressList()->count(), 2);
    QCOMPARE(network.AddressList()->item(0)->text(), QStringLiteral("10.0.0.8"));
    network.grab().save(QStringLiteral(QXV_SCREENSHOT_DIR "/wizard_network_address_list.png"));
    // With the field blank, Next has only the list to go on. The box count below stays at 1: a
    // blank field is no reason to refuse once the list has entries.
    network.AddressControl()->setText(QString());
    wizard.Step('N');
    QCOMPARE(wizard.sheet.GetActiveIndex(), int(kPageSummary));
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QCOMPARE(wizard.sheet.Flow().receiverIps, (std::vector<std::string>{"10.0.0.8", "10.0.0.9"}));
    QVERIFY(OpensStation(WizardTargetCount(wizard.sheet.Flow())));
}

void WizardPagesTest::rateTables_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("comm");
    QTest::addColumn<int>("download");
    const int comm[] = {2400,  4800,   9600,   14400,  19200, 38400,
                        57600, 115200, 230400, 380400, 460800};
    for (int i = 0; i < 11; ++i) {
        // The download rates do not follow the order of comm: index 1 gives 230400, index 2 gives
        // 460800 and the rest 115200, so index 3 pairs 14400 with 115200.
        const int download = i == 1 ? 230400 : i == 2 ? 460800 : 115200;
        QTest::addRow("index %d", i) << i << comm[i] << download;
    }
    // -1 is QComboBox's index for no selection, and 11 is one past the last entry, 10. Both must
    // give 115200 instead of reading outside a table.
    QTest::newRow("no selection") << -1 << 115200 << 115200;
    QTest::newRow("past the lists") << 11 << 115200 << 115200;
}

void WizardPagesTest::rateTables() {
    QFETCH(int, index);
    QFETCH(int, comm);
    QFETCH(int, download);
    QCOMPARE(CommRateForIndex(index), comm);
    QCOMPARE(DownloadRateForIndex(index), download);
}

void WizardPagesTest::rateChoices_data() {
    QTest::addColumn<int>("commIndex");  // -1: not chosen
    QTest::addColumn<int>("downloadIndex");
    QTest::addColumn<int>("commBaud");
    QTest::addColumn<int>("downloadBaud");
    QTest::addColumn<bool>("userBaud");
    QTest::addColumn<QString>("commText");
    QTest::addColumn<QString>("summaryRate");
    QTest::newRow("380400") << 9 << -1 << 380400 << 115200 << true << "380400"
                            << "380400";
    // The list already stands on index 7 before anything is chosen, so picking 115200 leaves the
    // index as it was. The choice still has to count: userBaud turns true and the text changes
    // from default to 115200.
    QTest::newRow("115200 is a choice too") << 7 << -1 << 115200 << 115200 << true << "115200"
                                            << "115200";
    // userBaud follows the communication rate alone. With only a download rate picked, commBaud
    // keeps the package's 9600 and the summary page marks it as the package's default.
    QTest::newRow("download only") << -1 << 2 << 9600 << 460800 << false << "default"
                                   << "9600 (升级包默认)";
}

void WizardPagesTest::rateChoices() {
    QFETCH(int, commIndex);
    QFETCH(int, downloadIndex);
    QFETCH(int, commBaud);
    QFETCH(int, downloadBaud);
    QFETCH(bool, userBaud);
    QFETCH(QString, commText);
    QFETCH(QString, summaryRate);
    TempDir dir;
    WizardDriver wizard;
    wizard.nextFile = WritePackage(dir, "fw.pkg", 1, 9600);
    wizard.Steps("NPNNS");
    CQX_Com_Config& serial = wizard.sheet.SerialPage();
    QCOMPARE(serial.CommRateList()->currentIndex(), 7);
    QCOMPARE(serial.DownloadRateList()->currentIndex(), 0);
    if (commIndex >= 0) {
        serial.CommRateList()->setCurrentIndex(commIndex);
        // Sent by hand, because setCurrentIndex() alone does not send it. This way the choice
        // reaches the page through the signal's connection and not by a direct call of its
        // handler.
        emit serial.CommRateList()->activated(commIndex);
    }
    if (downloadIndex >= 0) {
        serial.DownloadRateList()->setCurrentIndex(downloadIndex);
        emit serial.DownloadRateList()->activated(downloadIndex);
        QCOMPARE(serial.DownloadRateEdit()->text(), QString::number(downloadBaud));
    }
    const ProductInfo& product = wizard.sheet.Product();
    QCOMPARE(product.commBaud, commBaud);
    QCOMPARE(product.downloadBaud, downloadBaud);
    QCOMPARE(product.userBaud, userBaud);
    QCOMPARE(serial.CommRateEdit()->text(), commText);

    wizard.Step('N');
    // The log keeps its own form; the page names the rates the run will use.
    const QString summary = wizard.sheet.SummaryPage().SummaryEdit()->toPlainText();
    // toPlainText() ends lines with \n, so the pattern has one on both sides. Without the closing
    // one, a bare 9600 would also match the line that goes on with the package default note.
    QVERIFY2(summary.contains(QStringLiteral("\n波特率:\t") + summaryRate + "\n"),
             qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("\n下载波特率:\t") + QString::number(downloadBaud)),
             qPrintable(summary));
    QVERIFY(QString::fromStdString(wizard.sheet.Flow().summaryText)
                .endsWith(QStringLiteral("波特率:       \t") + (userBaud ? commText : "default") +
                          "\r\n"));
}

// The page stores 0 for clear, 1 for ticked and 2 for grey. That is not Qt::CheckState, where grey
// is 1 and ticked is 2, so a cast between them would swap the two. The click order differs as
// well: a plain tristate QCheckBox goes from clear to grey first, this one to ticked.
void WizardPagesTest::autoRestartStates_data() {
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("autoRestart");
    QTest::newRow("clear") << 0 << 0 << false;
    QTest::newRow("ticked") << 1 << 1 << true;
    QTest::newRow("grey counts as set") << 2 << 2 << true;
    QTest::newRow("clear again") << 3 << 0 << false;
}

void WizardPagesTest::autoRestartStates() {
    QFETCH(int, clicks);
    QFETCH(int, state);
    QFETCH(bool, autoRestart);
    TempDir dir;
    WizardDriver wizard;
    wizard.nextFile = WritePackage(dir, "fw.pkg", 1);
    wizard.Steps("NPNN");
    QCheckBox* box = wizard.sheet.SerialPage().AutoRestartCheck();
    for (int i = 0; i < clicks; ++i) {
        box->click();
    }
    // Compared without pressing Next: the stored state follows the clicks while the page is still
    // shown. GetSettings() then reduces it to a bool, with 1 and 2 both giving true.
    QCOMPARE(wizard.sheet.Flow().autoRestart, state);
    QCOMPARE(box->checkState() == Qt::PartiallyChecked, state == 2);
    QCOMPARE(wizard.sheet.GetSettings().autoRestart, autoRestart);
}

void WizardPagesTest::portTextKeptWhenEmpty() {
    TempDir dir;
    WizardDriver wizard({"/dev/ttyUSB3", "/dev/ttyS4"});
    wizard.nextFile = WritePackage(dir, "fw.pkg", 1);
    wizard.Steps("NPNN");
    CQX_Com_Config& serial = wizard.sheet.SerialPage();
    QCOMPARE(serial.PortList()->count(), 2);
    QCOMPARE(serial.PortList()->itemText(1), QStringLiteral("/dev/ttyS4"));
    QVERIFY(serial.PortList()->currentText().isEmpty());  // listing picks nothing
    QCOMPARE(wizard.State(), std::string("4:1"));

    serial.PortList()->setCurrentIndex(1);
    Settle();
    QCOMPARE(wizard.State(), std::string("4:3"));
    wizard.Step('N');
    QCOMPARE(wizard.sheet.GetSettings().comPort, std::string("/dev/ttyS4"));

    // An emptied text does not replace the port taken before.
    wizard.Step('B');
    serial.PortList()->setEditText(QString());
    // Called directly and not by a click, so the handler runs whether or not Next is enabled with
    // an empty text.
    serial.OnWizardNext();
    QCOMPARE(wizard.sheet.GetSettings().comPort, std::string("/dev/ttyS4"));
}

// The port list of several boards shows five ports at the wizard's size before it scrolls.
void WizardPagesTest::portListShowsFiveRows() {
    TempDir dir;
    WizardDriver wizard({"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3",
                         "/dev/ttyUSB4", "/dev/ttyUSB5", "/dev/ttyUSB6"});
    wizard.nextFile = WritePackage(dir, "fw.pkg", 1);
    wizard.Steps("NPNN");
    wizard.sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard.sheet));
    QListWidget* checks = wizard.sheet.SerialPage().PortChecks();
    QCOMPARE(checks->count(), 7);
    int shown = 0;
    for (int i = 0; i < checks->count(); ++i) {
        const QRect row = checks->visualItemRect(checks->item(i));
        // Only a row that lies wholly inside the viewport counts; one cut off at the lower edge
        // does not.
        shown += checks->viewport()->rect().contains(row) ? 1 : 0;
    }
    QVERIFY2(shown >= 5, qPrintable(QString::number(shown)));
}

// A port plugged in and one plugged out while the serial page is shown: the page lists the
// ports again on its own, the ticked one stays ticked, the typed text stays.
void WizardPagesTest::portsListedAgainWhenTheMonitorSaysSo() {
    TempDir dir;
    TempDir slotFolder;
    const std::string hub = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.";
    // slot(3) gives a path ending in 3:1.0-port0, the device /dev/ttyUSB13 and the place usb
    // 1-1.3. The device number is ten higher, so slot and device cannot be mistaken for each
    // other, and the markup in product shows whether the tool tip escapes it.
    auto slot = [&hub](int port) {
        SerialPortInfo info;
        info.byPathPath = hub + std::to_string(port) + ":1.0-port0";
        info.devicePath = "/dev/ttyUSB" + std::to_string(port + 10);
        info.place = "usb 1-1." + std::to_string(port);
        info.product = "<b>UART</b>";
        return info;
    };
    // Shared by the test and the lister: the test replaces the contents through the pointer, and
    // the lister returns the new ports at its next call.
    auto listed = std::make_shared<std::vector<SerialPortInfo>>(
        std::vector<SerialPortInfo>{slot(1), slot(2)});
    WizardDriver wizard;
    CQX_Com_Config& serial = wizard.sheet.SerialPage();
    serial.SetPortLister([listed] { return *listed; });
    // The maker keeps a reference to slotFolder, which is declared before the wizard and so
    // outlives the page that uses the monitor.
    serial.SetPortMonitorMaker([&slotFolder] {
        std::string problem;
        return CreateFolderPortMonitor(slotFolder.path().string(), &problem);
    });
    wizard.nextFile = WritePackage(dir, "fw.pkg", 1);
    wizard.Steps("NPNN");
    QVERIFY(serial.Monitor() != nullptr);
    QCOMPARE(serial.PortChecks()->count(), 2);
    serial.PortChecks()->item(1)->setCheckState(Qt::Checked);
    serial.PortList()->setEditText(QStringLiteral("/dev/ttyUSB9"));

    // Each change waited for on the monitor, then the UI thread's queue run once.
    auto change = [&](const std::function<void()>& act) {
        // Read before act(): were it read afterwards, the change could already be counted, and
        // WaitForChange() would wait for another one that never comes.
        const uint64_t seen = serial.Monitor()->Changes();
        act();
        serial.Monitor()->WaitForChange(seen);
        QCoreApplication::processEvents();
    };
    // The ports are changed before the file is written, so the page cannot list the old ones when
    // the monitor reports. The file only sets off the monitor; the ports themselves come from
    // listed.
    change([&] {
        *listed = {slot(1), slot(2), slot(3)};
        test::WriteFile(slotFolder.File("slot-3"), {});
    });
    QCOMPARE(serial.PortChecks()->count(), 3);
    // Named by the slot, with its place, device and adapter (as plain text) beside it.
    QCOMPARE(serial.PortChecks()->item(2)->text(),
             QStringLiteral("pci-0000:00:14.0-usb-0:1.3:1.0-port0"));
    QCOMPARE(serial.PortList()->itemText(2), QString::fromStdString(hub + "3:1.0-port0"));
    const QString tip = serial.PortChecks()->item(2)->toolTip();
    for (const char* part : {"usb 1-1.3", "/dev/ttyUSB13", "&lt;b&gt;UART&lt;/b&gt;"}) {
        QVERIFY2(tip.contains(QLatin1String(part)), qPrintable(tip));
    }
    QCOMPARE(serial.PortList()->itemData(2, Qt::ToolTipRole).toString(), tip);
    QCOMPARE(serial.PortList()->count(), 3);
    serial.grab().save(QStringLiteral(QXV_SCREENSHOT_DIR "/wizard_serial_page_slots.png"));
    // Dropping slot 1 moves slot 2 from row 1 to row 0. Its tick must move with it, so ticks have
    // to be matched by port and not by row.
    change([&] {
        *listed = {slot(2), slot(3)};
        std::filesystem::remove(slotFolder.File("slot-3"));
    });
    QCOMPARE(serial.PortList()->count(), 2);
    // The typed device is not among the listed ports, and refilling the list must still leave it
    // in the field.
    QCOMPARE(serial.PortList()->currentText(), QStringLiteral("/dev/ttyUSB9"));
    std::vector<QString> ticked;
    for (int i = 0; i < serial.PortChecks()->count(); ++i) {
        if (serial.PortChecks()->item(i)->checkState() == Qt::Checked) {
            ticked.push_back(serial.PortChecks()->item(i)->text());
        }
    }
    QCOMPARE(ticked, std::vector<QString>{QStringLiteral("pci-0000:00:14.0-usb-0:1.2:1.0-port0")});
    QCOMPARE(serial.PortChecks()->count(), 2);
}

void WizardPagesTest::ipAddressText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("blank") << ""
                           << "0.0.0.0";
    QTest::newRow("full") << "192.168.10.254"
                          << "192.168.10.254";
    QTest::newRow("partial") << "10.1"
                             << "10.1.0.0";
    QTest::newRow("out of range part refused") << "10.256.3.4"
                                               << "10.0.3.4";
}

void WizardPagesTest::ipAddressText() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    IpAddressEdit edit;
    edit.setText(typed);
    QCOMPARE(edit.text(), text);

    // Typed keys: a dot is never part of the text, a digit past 255 is refused.
    IpAddressEdit keyed;
    QTest::keyClicks(keyed.Part(0), QStringLiteral("172"));
    QTest::keyClicks(keyed.Part(1), QStringLiteral("16."));
    QTest::keyClicks(keyed.Part(2), QStringLiteral(".9"));
    // 2 and 5 are taken; the 9 would make 259, above 255, so the part stays at 25.
    QTest::keyClicks(keyed.Part(3), QStringLiteral("259"));
    QCOMPARE(keyed.text(), QStringLiteral("172.16.9.25"));
    QCOMPARE(keyed.FilledParts(), 4);

    // A filled address clicked into and typed over reads what was typed, wherever the
    // click put the caret.
    keyed.setText(QStringLiteral("10.1.2.3"));
    keyed.show();
    keyed.activateWindow();
    // The keys below go to the focused widget, and there may be none until the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&keyed));
    // x = 2 puts the click at the left edge, in front of the old digits: the typed 127 must
    // replace the 10 and not be put before it.
    QTest::mouseClick(keyed.Part(0), Qt::LeftButton, {}, QPoint(2, keyed.Part(0)->height() / 2));
    QCoreApplication::processEvents();
    for (QChar c : QStringLiteral("127.0.0.57")) {
        // The focused widget is looked up again for every key, since the focus moves from part to
        // part as the address is typed.
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    QCOMPARE(keyed.text(), QStringLiteral("127.0.0.57"));
    keyed.setText(QStringLiteral("10.1"));
    QCOMPARE(keyed.FilledParts(), 2);
}

// A package file dropped on the package page is validated and kept as a chosen one.
void WizardPagesTest::droppedPackageIsChosenAsBrowseChoosesIt() {
    TempDir dir;
    WizardDriver wizard;
    wizard.Steps("N");
    const std::string path = WritePackage(dir, "dropped.pkg", 2);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    CQX_Select_FMP& page = wizard.sheet.PackagePage();
    // The enter event comes first and must be accepted, because Qt delivers a drop only to a
    // widget that accepted the drag. Both events point at data, which therefore has to outlive
    // them.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&page, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&page, &drop);
    QCOMPARE(page.PathEdit()->text(), QString::fromStdString(path));
    QCOMPARE(wizard.sheet.Flow().linkType, Link::kTcp);
}

void WizardPagesTest::summaryTexts_data() {
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("reboot");
    QTest::addColumn<int>("commIndex");
    QTest::addColumn<QString>("expected");  // %1 stands for the package path
    // The page shows more than the run log keeps: no padding blanks, the rate it will use,
    // the download rate and the restart choice.
    QTest::addColumn<QString>("shown");
    // The shown texts have no blanks before a tab or a line end, while the log texts below keep
    // theirs. Each text stops where a row appends its own answer, such as the reboot choice or the
    // rate.
    const QString tcpShown = QStringLiteral(
        "产线名称:\tTERNA\r\n产品名称:\tKC6E9\r\n升级包文件:\t%1\r\n升级方式:\t网络\r\n"
        "接收机IP:\t192.168.0.9\r\nTCP端口:\t3453\r\n升级后自动重启接收机:\t");
    const QString comShown = QStringLiteral(
        "产线名称:\tKA905\r\n产品名称:\tKA731\r\n升级包文件:\t%1\r\n升级方式:\t串口\r\n"
        "本地串口:\t/dev/ttyQXV0\r\n波特率:\t");
    const QString comTail =
        QStringLiteral("\r\n下载波特率:\t115200\r\n自动重启升级:\t否 (按提示手动重新上电)\r\n");
    const QString tcp = QStringLiteral(
        "产线名称:\tTERNA \r\n产品名称:\tKC6E9 \r\n升级包文件:\t%1\r\n升级方式:\t网络\r\n"
        "接收机IP:\t192.168.0.9\r\nTCP端口:\t3453\r\n升级后自动重启接收机:\t");
    const QString com = QStringLiteral(
        "产线名称:\tKA905 \r\n产品名称:\tKA731 \r\n升级包文件:\t%1\r\n升级方式:\t串口\r\n"
        "本地串口:\t/dev/ttyQXV0\r\n波特率:       \t");
    QTest::newRow("tcp, restart") << 2 << "NPNN" << true << -1 << tcp + "是\r\n"
                                  << tcpShown + "是\r\n";
    QTest::newRow("tcp, no restart") << 2 << "NPNN" << false << -1 << tcp + "否\r\n"
                                     << tcpShown + "否\r\n";
    // One run gives two texts: the log says default, while the page names 9600, the rate the
    // fixture writes into a package when the caller gives none.
    QTest::newRow("com, default rate") << 1 << "NPNNS" << false << -1 << com + "default\r\n"
                                       << comShown + "9600 (升级包默认)" + comTail;
    QTest::newRow("com, chosen rate") << 1 << "NPNNS" << false << 4 << com + "19200\r\n"
                                      << comShown + "19200" + comTail;
}

void WizardPagesTest::summaryTexts() {
    QFETCH(int, family);
    QFETCH(QString, steps);
    QFETCH(bool, reboot);
    QFETCH(int, commIndex);
    QFETCH(QString, expected);
    QFETCH(QString, shown);
    TempDir dir;
    WizardDriver wizard;
    wizard.nextFile = WritePackage(dir, "fw.pkg", family);
    wizard.Steps(steps.toStdString());
    // Family 2 ends its steps on the network page with the address still blank. Family 1 ends on
    // the serial page, where S has already typed the port, so only its rate may be left to choose.
    if (family == 2) {
        wizard.sheet.NetworkPage().AddressControl()->setText(QStringLiteral("192.168.0.9"));
        wizard.sheet.NetworkPage().RebootCheck()->setChecked(reboot);
    }
    if (commIndex >= 0) {
        wizard.sheet.SerialPage().CommRateList()->setCurrentIndex(commIndex);
        wizard.sheet.SerialPage().OnCommRateChosen();
    }
    wizard.Step('N');
    QCOMPARE(wizard.sheet.GetActiveIndex(), int(kPageSummary));
    const QString text = expected.arg(QString::fromStdString(*wizard.nextFile));
    QCOMPARE(QString::fromStdString(wizard.sheet.Flow().summaryText), text);
    QCOMPARE(wizard.sheet.SummaryPage().SummaryEdit()->toPlainText(),
             shown.arg(QString::fromStdString(*wizard.nextFile))
                 .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void WizardPagesTest::configurationLoggedOnFinishOnly_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("result");
    QTest::newRow("finish") << "F" << kIdWizFinish;
    QTest::newRow("cancel on the summary") << "X" << kIdCancel;
    QTest::newRow("back, changed, finish") << "BF" << kIdWizFinish;
}

// The configuration must be logged by Finish and not by reaching the summary: the BF row reaches
// that page twice and may log once, the X row reaches it and must log nothing. X is this test's
// own letter for Cancel; the driver does not know it. The run log is one instance for the whole
// process, so it is opened on a file of the test's own and closed before that file is read.
void WizardPagesTest::configurationLoggedOnFinishOnly() {
    QFETCH(QString, ending);
    QFETCH(int, result);
    TempDir dir;
    const std::string logPath = dir.File("run.txt");
    RunLog& log = RunLog::Instance();
    QVERIFY(log.Open(logPath, true));
    {
        WizardDriver wizard;
        wizard.nextFile = WritePackage(dir, "fw.pkg", 1);
        wizard.Steps("NPNNSN");
        for (QChar c : ending) {
            if (c == 'X') {
                wizard.sheet.CancelButton()->click();
            } else if (c == 'B') {
                // Back to the serial page, another port, forward again.
                wizard.Step('B');
                // The port typed first was /dev/ttyQXV0, so the new name can get into the log only
                // if the summary is built again on the second arrival.
                wizard.sheet.SerialPage().PortList()->setEditText(QStringLiteral("/dev/ttyQXV9"));
                wizard.Step('N');
            } else {
                wizard.Step(c.toLatin1());
            }
        }
        QCOMPARE(wizard.sheet.result(), result);
        const std::string summary = wizard.sheet.Flow().summaryText;
        log.Close();

        const std::string text = LogText(logPath);
        const bool finished = result == kIdWizFinish;
        QCOMPARE(Count(text, "配置信息开始\n"), size_t(finished ? 1 : 0));
        QCOMPARE(Count(text, "配置信息结束\n"), size_t(finished ? 1 : 0));
        if (finished) {
            // summary already ends with \r\n and another one follows, so a blank line stands
            // between the last entry and the end marker.
            QVERIFY(text.find("配置信息开始\n" + summary + "\r\n配置信息结束\n\r\n") !=
                    std::string::npos);
            QCOMPARE(Count(text, "/dev/ttyQXV9"), size_t(ending.contains('B') ? 1 : 0));
        }
    }
}

QTEST_MAIN(WizardPagesTest)
#include "wizard_pages_test.moc"
