// The wizard's page order, its Back/Next routing by link type and the button states an
// operator sees after every step; the sheet's header band, texts and screenshots.

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>
#include <algorithm>

#include "artwork.h"
#include "ui/wizard/ip_address_edit.h"
#include "wizard_fixture.h"

using namespace qxv;
using namespace qxv::qt;
using namespace qxv::test;

// Drives a whole wizard sheet through its buttons and checks what an operator would see. Qt Test
// runs the private slots in the order declared and calls a slot named with _data first, to fill
// the rows its test then reads with QFETCH. The tests build their own WizardDriver, so no page
// state carries over from one to the next. Next works on the package page only once a package has
// been accepted, so a longer route has to set nextFile before its P step.
class WizardNavigationTest : public QObject {
    Q_OBJECT

  private slots:
    void walk_data();
    void walk();
    void refusalKeepsPageAndButtons();
    void networkPageWantsAnAddress();
    void otherActionsPressTheButton();
    void cancelAndCloseEndWithCancel();
    void headerBand_data();
    void headerBand();
    void sheetAndWelcomeTexts();
    void screenshots_data();
    void screenshots();
};

// Each step of a walk is followed by the state it must leave: "page:buttons" with the
// buttons as a mask (1 Back, 2 Next, 4 Finish).
void WizardNavigationTest::walk_data() {
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("states");

    QTest::newRow("tcp forward and all the way back") << 2 << "NPNNINBBBB"
                                                      << "1:1 1:3 2:3 3:3 3:3 5:5 3:3 2:3 1:3 0:2";
    // Family 1 presets COM, so Next on the link type page leads to page 4. Next is off there until
    // S enters a port, which turns 4:1 into 4:3.
    QTest::newRow("com forward, port typed, back to the serial page")
        << 1 << "NPNNSNBB"
        << "1:1 1:3 2:3 4:1 4:3 5:5 4:3 2:3";
    QTest::newRow("com chosen for a tcp product") << 2 << "NPNCNSNB"
                                                  << "1:1 1:3 2:3 2:3 4:1 4:3 5:5 4:3";
    QTest::newRow("link type changed after the summary")
        << 2 << "NPNNINBBCNSNB"
        << "1:1 1:3 2:3 3:3 3:3 5:5 3:3 2:3 2:3 4:1 4:3 5:5 4:3";
    QTest::newRow("serial page by Back keeps Next once a port is set")
        << 1 << "NPNNSNBBNN"
        << "1:1 1:3 2:3 4:1 4:3 5:5 4:3 2:3 4:3 5:5";
    // No package is accepted on the way back through page 1, so the COM picked by C stands: the
    // last N ends on page 4 although family 2 presets TCP.
    QTest::newRow("package page back and forth keeps the link choice")
        << 2 << "NPNCBNN"
        << "1:1 1:3 2:3 2:3 1:3 2:3 4:1";
    // No P step is made, so the second N clicks a disabled button, which Qt ignores, and the state
    // stays 1:1.
    QTest::newRow("package page without a package stays closed") << 2 << "NNB"
                                                                 << "1:1 1:1 0:2";
}

void WizardNavigationTest::walk() {
    QFETCH(int, family);
    QFETCH(QString, steps);
    QFETCH(QString, states);
    TempDir dir;
    // Declared before the wizard and so destroyed after it: the recorder stays in place for as
    // long as the sheet lives.
    MessageRecorder boxes;
    WizardDriver wizard;
    wizard.nextFile = WritePackage(dir, "fw.pkg", family);
    QCOMPARE(wizard.State(), std::string("0:2"));

    const QStringList expected = states.split(' ');
    // QCOMPARE returns from the test on a mismatch, so expected[i] below cannot run past the end
    // when a row has fewer states than steps.
    QCOMPARE(expected.size(), steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        wizard.Step(steps[i].toLatin1());
        QVERIFY2(wizard.State() == expected[i].toStdString(),
                 qPrintable(QStringLiteral("after step %1 (%2): %3, expected %4")
                                .arg(i)
                                .arg(steps[i])
                                .arg(QString::fromStdString(wizard.State()), expected[i])));
    }
    QVERIFY(boxes.boxes.empty());
}

void WizardNavigationTest::refusalKeepsPageAndButtons() {
    TempDir dir;
    MessageRecorder boxes;
    WizardDriver wizard;
    wizard.nextFile = WritePackage(dir, "master.pkg", 1);
    wizard.Steps("NPNT");
    QCOMPARE(wizard.State(), std::string("2:3"));

    wizard.Step('N');
    QCOMPARE(wizard.State(), std::string("2:3"));
    QCOMPARE(boxes.boxes.size(), size_t(1));
    QCOMPARE(boxes.boxes[0].text, std::string("KA731 不支持TCP连接方式, 请重新选择 !"));
    QCOMPARE(boxes.boxes[0].owner, static_cast<const void*>(&wizard.sheet));
    QVERIFY(wizard.sheet.NetworkPage().isHidden());

    // Choosing COM afterwards goes on as usual.
    wizard.Steps("CN");
    QCOMPARE(wizard.State(), std::string("4:1"));

    // A product name with control characters is shown escaped.
    std::vector<uint8_t> bytes =
        BuildMasterPackage("KA731", 0, std::vector<uint8_t>(70, 1), {{"app", 0, {2, 3}}});
    // The ten characters written at offset 4 cover the five of KA731, so nothing of the old name
    // is left behind them.
    const std::string name = "KA905:\x1b[2J";
    std::copy(name.begin(), name.end(), bytes.begin() + 4);
    // Sealed again after the change: a package that does not fit its CRC is refused on the package
    // page, and the route would never reach the link type page.
    SealPackage(bytes);
    wizard.nextFile = dir.File("odd.pkg");
    WriteFile(*wizard.nextFile, bytes);
    wizard.Steps("BBPNTN");
    QCOMPARE(wizard.State(), std::string("2:3"));
    QCOMPARE(boxes.boxes.size(), size_t(2));
    QCOMPARE(boxes.boxes[1].text, std::string("KA905:\\x1b[2J 不支持TCP连接方式, 请重新选择 !"));
}

// Next on the network page with the address left blank shows why and stays.
void WizardNavigationTest::networkPageWantsAnAddress() {
    TempDir dir;
    MessageRecorder boxes;
    WizardDriver wizard;
    wizard.nextFile = WritePackage(dir, "slave.pkg", 2);
    wizard.Steps("NPNNN");
    QCOMPARE(wizard.State(), std::string("3:3"));
    QCOMPARE(boxes.boxes.size(), size_t(1));
    // Only the first line is compared; with no line break find() gives npos and substr() takes the
    // whole text.
    QCOMPARE(boxes.boxes[0].text.substr(0, boxes.boxes[0].text.find('\n')),
             std::string("请输入接收机的IP地址 !"));
    QCOMPARE(boxes.boxes[0].owner, static_cast<const void*>(&wizard.sheet));
    wizard.Steps("IN");
    QCOMPARE(wizard.State(), std::string("5:5"));
    QCOMPARE(boxes.boxes.size(), size_t(1));
}

// Navigate() returns 1 even for Finish and Back on the welcome page, where neither moves the
// wizard, so its return value does not tell whether anything happened. The state has to be read
// after Settle().
void WizardNavigationTest::otherActionsPressTheButton() {
    WizardDriver wizard;
    QCOMPARE(wizard.sheet.Navigate(kBtnFinish), 1);
    QCOMPARE(wizard.sheet.Navigate(kBtnBack), 1);  // nothing to go back to from the welcome page
    Settle();
    QCOMPARE(wizard.State(), std::string("0:2"));
    QVERIFY(wizard.sheet.isVisible());

    QCOMPARE(wizard.sheet.Navigate(kBtnCancel), 1);
    QVERIFY(wizard.sheet.isVisible());  // the press is posted
    Settle();
    QVERIFY(!wizard.sheet.isVisible());
    QCOMPARE(wizard.sheet.result(), kIdCancel);
}

void WizardNavigationTest::cancelAndCloseEndWithCancel() {
    {
        WizardDriver wizard;
        wizard.sheet.CancelButton()->click();
        QCOMPARE(wizard.sheet.result(), kIdCancel);
    }
    {
        WizardDriver wizard;
        wizard.sheet.close();
        QCOMPARE(wizard.sheet.result(), kIdCancel);
    }
}

void WizardNavigationTest::headerBand_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("painted");
    QTest::newRow("welcome") << "" << false;
    QTest::newRow("package") << "N" << true;
    // Going back has to take the band away again, once another page has shown it.
    QTest::newRow("back on welcome") << "NB" << false;
    QTest::newRow("link type") << "NPN" << true;
}

void WizardNavigationTest::headerBand() {
    QFETCH(QString, steps);
    QFETCH(bool, painted);
    TempDir dir;
    WizardDriver wizard;
    wizard.nextFile = WritePackage(dir, "fw.pkg", 2);
    wizard.Steps(steps.toStdString());

    const QRect header = wizard.sheet.HeaderRect();
    QCOMPARE(!header.isEmpty(), painted);
    if (!painted) {
        return;
    }
    const QWidget* line = wizard.sheet.findChild<QWidget*>(QStringLiteral("headerSeparator"));
    QVERIFY(line != nullptr);
    QCOMPARE(header.topLeft(), QPoint(0, 0));
    // QRect::bottom() is the last row inside the rectangle: a band 60 rows high ends at 59 and the
    // separator starts at 60, with no gap between them.
    QCOMPARE(header.bottom(), line->geometry().top() - 1);

    // The artwork shows unscaled at the top-left corner.
    const QImage shot = wizard.sheet.grab().toImage();
    const QImage art = HeaderBand().toImage();
    for (const QPoint p :
         {QPoint(3, 3), QPoint(200, 30), QPoint(std::min(header.width(), art.width()) - 2, 50)}) {
        QCOMPARE(shot.pixelColor(p), art.pixelColor(p));
    }
    // Past the artwork the band's background runs on to the right edge: every column
    // there is the artwork's last one, gradient and rule alike, with no page colour.
    QVERIFY2(header.width() > art.width(), "the sheet is no wider than the artwork");
    // right() is the last column inside the band, hence <=. Were both widths 500, the loop would
    // start at 500, past right() at 499, and compare nothing; the width check above rules that
    // out.
    for (int x = art.width(); x <= header.right(); ++x) {
        for (int y = 0; y < art.height(); ++y) {
            QCOMPARE(shot.pixelColor(x, y), art.pixelColor(art.width() - 1, y));
        }
    }
}

void WizardNavigationTest::sheetAndWelcomeTexts() {
    WizardDriver wizard;
    QCOMPARE(wizard.sheet.windowTitle(), QStringLiteral("Quellis RVK Vantorix Tools"));
    QCOMPARE(wizard.sheet.BackButton()->text(), QStringLiteral("上一步"));
    QCOMPARE(wizard.sheet.NextButton()->text(), QStringLiteral("下一步"));
    QCOMPARE(wizard.sheet.FinishButton()->text(), QStringLiteral("完成"));
    QCOMPARE(wizard.sheet.CancelButton()->text(), QStringLiteral("取消"));
    // Back, Next, Finish and Cancel, and no Help.
    QCOMPARE(wizard.sheet.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly).size(), 4);

    CQX_Vantorix_Welcome& welcome = wizard.sheet.WelcomePage();
    // A fresh sheet's record: TCP, the fixed port, its own product, no window.
    const UpgradeSettings fresh = wizard.sheet.GetSettings();
    QCOMPARE(fresh.linkType, Link::kTcp);
    QCOMPARE(fresh.receiverPort, std::string("3453"));
    // Addresses are compared: the settings point at the sheet's own product record, so they are
    // good only while the sheet exists.
    QCOMPARE(fresh.product, &wizard.sheet.Product());
    QVERIFY(fresh.window == nullptr);
    QVERIFY(fresh.packagePath.empty() && fresh.comPort.empty() && fresh.receiverIp.empty());
    QVERIFY(!fresh.autoRestart && !fresh.rebootAfterUpgrade);

    QCOMPARE(welcome.TitleLabel()->text(), QStringLiteral("欢迎使用Vantorix-4.1.5"));
    QCOMPARE(
        welcome.ExplanationLabel()->text(),
        QStringLiteral("Vantorix 是用来升级接收机Firmware的PC端工具,在点击\"下一步\"之前,"
                       "请确保接收机跟PC之间通讯连接正确,并且合适的升级包文件已经存在本地PC上. "));
    // pixelSize() gives -1 for a font set in points, so this also checks that the size was set in
    // pixels.
    QCOMPARE(welcome.TitleLabel()->font().pixelSize(), 19);
    QVERIFY(welcome.TitleLabel()->font().bold());
    QVERIFY(!welcome.ExplanationLabel()->font().bold());

    // White page, the picture at its own size in the top-left corner, texts without a box.
    const QImage shot = welcome.grab().toImage();
    const QImage picture = WelcomePicture().toImage();
    QCOMPARE(shot.pixelColor(10, 10), picture.pixelColor(10, 10));
    QCOMPARE(shot.pixelColor(163, 313), picture.pixelColor(163, 313));
    QCOMPARE(shot.pixelColor(shot.width() - 2, shot.height() - 2), QColor(Qt::white));
    const QRect text = welcome.ExplanationLabel()->geometry();
    QCOMPARE(shot.pixelColor(text.right() - 1, text.bottom() - 1), QColor(Qt::white));
}

void WizardNavigationTest::screenshots_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("steps");
    // The same letters give two routes: the fourth step goes where the package's preset points,
    // page 3 for family 2 and page 4 for family 1.
    QTest::newRow("tcp") << "tcp" << 2 << "NPNNN";
    QTest::newRow("com") << "com" << 1 << "NPNNN";
}

void WizardNavigationTest::screenshots() {
    QFETCH(QString, route);
    QFETCH(int, family);
    QFETCH(QString, steps);
    TempDir dir;
    // Walk() selects the first listed port on the serial page, so the list must not be empty, or
    // Next would stay off.
    WizardDriver wizard({"/dev/ttyUSB0", "/dev/ttyS0"});
    wizard.nextFile = WritePackage(dir, "receiver_fw.pkg", family);
    static const char* kNames[] = {"welcome", "package", "link_type",
                                   "network", "serial",  "summary"};
    const QString folder = QStringLiteral(QXV_SCREENSHOT_DIR);
    // A failed QVERIFY returns from this lambda only; the test is marked as failed and the walk
    // goes on to the next page.
    auto save = [&] {
        const int page = wizard.sheet.GetActiveIndex();
        const QString file = QStringLiteral("%1/wizard_%2_%3_%4.png")
                                 .arg(folder, route)
                                 .arg(page)
                                 .arg(QString::fromLatin1(kNames[page]));
        QVERIFY(wizard.sheet.grab().save(file));
    };
    // Five steps and the starting page make six calls but five files: the first N and P both end
    // on page 1, so the later shot, with the package chosen, replaces the earlier one. The last
    // file of the TCP route is wizard_tcp_5_summary.png.
    wizard.Walk(steps.toStdString(), save);
    QCOMPARE(wizard.sheet.GetActiveIndex(), int(kPageSummary));
}

QTEST_MAIN(WizardNavigationTest)
#include "wizard_navigation_test.moc"
