// The main upgrade window: its information box, reports from a worker thread, and
// whole runs started with Start against the simulated master board.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/message_box.h"
#include "core/run_log.h"
#include "core/sleeper.h"
#include "engines/upgrade_worker.h"
#include "package/package_builder.h"
#include "package/product.h"
#include "session/window_texts.h"
#include "session/window_view.h"
#include "sim/master_board.h"
#include "sim/slave_board.h"
#include "sim/tcp_upgrade_service.h"
#include "support/board_gate.h"
#include "ui/window/about_dialog.h"
#include "ui/window/control_text.h"
#include "ui/window/dialog_units.h"
#include "ui/window/upgrade_dialog.h"

using namespace qxv;
using namespace qxv::qt;
using qxv::test::Gate;
using qxv::test::NoPauseSleeper;
using qxv::test::Pattern;

namespace {

// A master-family package on disk, a simulated board, and the settings of a COM run.
struct MasterRig {
    // Members are destroyed in reverse order, so the directory with the package goes last, after
    // the board and the settings that name it.
    QTemporaryDir dir;
    ProductInfo product;
    UpgradeSettings settings;
    // Stands before the board because the board's block callback uses it and so must not outlive
    // it.
    Gate gate;
    std::unique_ptr<MasterBoard> board;

    // holdAt: the block of module 2 at which the board waits for the gate (0: never).
    explicit MasterRig(MasterBoardOptions options, int holdAt = 0) {
        // The name has to be set before ClassifyProduct, which gets nothing but this struct to
        // work from.
        product.productName = "KA842";
        ClassifyProduct(product);
        product.commBaud = 115200;
        // Two modules follow the 3000-byte first part, and "data" is the second. Holding or
        // refusing module 2 therefore stops a run that has already sent something.
        const std::vector<uint8_t> package =
            BuildMasterPackage("KA842", 115200, Pattern(3000, 1),
                               {{"app", 1, Pattern(30000, 2)}, {"data", 2, Pattern(20000, 3)}});
        settings.packagePath = dir.filePath("fw.pkg").toStdString();
        // The temporary stream closes the file at the end of the statement, so it is complete
        // before a run opens it.
        std::ofstream(settings.packagePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()),
                   static_cast<std::streamsize>(package.size()));
        // The settings keep a pointer into this rig. The rig must stay where it is and outlive the
        // dialogs that hold a copy of the settings; the tests declare it before the dialog for
        // that.
        settings.product = &product;
        settings.linkType = Link::kCom;
        options.startRepeatMs = 50;  // the board asks again for a transfer soon
        if (holdAt > 0) {
            // The callback captures this rig, one more reason not to move it. It is installed only
            // for a holdAt above 0; otherwise the caller's own onBlock stays in place.
            options.onBlock = [this, holdAt](int module, int block) {
                if (module == 2 && block == holdAt) {
                    gate.Arrive();
                }
            };
        }
        board = std::make_unique<MasterBoard>(options);
    }
    // The gate is opened first, since a board still waiting there could not come to its end. The
    // test that closes the window during a run leaves the gate shut and relies on this.
    ~MasterRig() {
        gate.Open();
        board.reset();
    }
    bool Start() {
        if (!board->Start()) {
            return false;
        }
        // The device path is taken from the started board, so Start has to come before the
        // settings are copied into a dialog; an earlier copy would have no port.
        settings.comPort = board->DevicePath();
        return true;
    }
};

QString InfoText(const CQX_Vantorix001Dlg& dlg) {
    return dlg.InfoBox()->toPlainText();
}

// The colour of the bar's filled part, left inside the border.
QRgb BarPixel(const CQX_Vantorix001Dlg& dlg) {
    // The pixel is read from the bar's own surface, not from a grab of the window. At the left
    // edge it takes the bar's colour as soon as a little is filled, so a part-filled bar can be
    // checked too.
    return dlg.Progress()->Surface().pixel(3, 3);
}

void Screenshot(QWidget& w, const char* name) {
    const QString path = QDir(QStringLiteral(QXV_SCREENSHOT_DIR)).filePath(name);
    QVERIFY2(w.grab().save(path), qPrintable(path));
}

// The limit for one polled wait; a test with several waits may take longer in all.
constexpr int kRunTimeoutMs = 20000;

}  // namespace

// Most tests take the same path: prepare a package and a simulated receiver, copy the settings
// into a dialog, show it, press Start, and poll until the button comes back. The worker reports to
// the dialog from its own thread, so the test has to keep the event loop running while it waits.
// Texts, bar messages and drawn pixels are then compared.
class WindowMainTest : public QObject {
    Q_OBJECT
    NoPauseSleeper sleeper_;

  private slots:
    // Set for the whole class and taken back in cleanupTestCase, as the pointer goes to a member
    // of this object.
    void initTestCase() { SetSleeper(&sleeper_); }
    void cleanupTestCase() { SetSleeper(nullptr); }

    void layoutAndInformationBox() {
        CQX_Vantorix001Dlg dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("QX_Vantorix 4.1.5"));
        // Expected places are worked out in dialog units from the dialog's own font, so the
        // numbers below hold whatever font the system supplies.
        const DialogUnits du = DialogUnits::ForFont(dlg.font());
        QCOMPARE(dlg.minimumSize(), du.Size(354, 230));
        QCOMPARE(dlg.size(), du.Size(354, 230));
        QCOMPARE(dlg.Progress()->geometry(), du.Rect(7, 151, 340, 14));
        // A larger window gives the room to the information box; the rows under it
        // move down and widen with it, Exit stays in the corner.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QRect box0 = dlg.InfoBox()->geometry();
        // With 200 more in width and 100 more in height, the box grows by both, the bar moves down
        // 100 and widens by 200, and Exit moves by both but keeps its size.
        dlg.resize(dlg.size() + QSize(200, 100));
        QCOMPARE(dlg.InfoBox()->geometry(), box0.adjusted(0, 0, 200, 100));
        QCOMPARE(dlg.Progress()->geometry(),
                 du.Rect(7, 151, 340, 14).translated(0, 100).adjusted(0, 0, 200, 0));
        QCOMPARE(dlg.ExitButton()->geometry(), du.Rect(288, 187, 50, 14).translated(200, 100));
        dlg.resize(du.Size(354, 230));
        QCOMPARE(dlg.StartButton()->text(), QStringLiteral("开始升级"));
        QCOMPARE(dlg.ExitButton()->text(), QStringLiteral("退出程序"));
        QVERIFY(!dlg.windowIcon().isNull());

        QPlainTextEdit* box = dlg.InfoBox();
        QVERIFY(box->isReadOnly());
        QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The line end closes the line without opening an empty one: the text compared below has
        // none at its end.
        dlg.AppendInfoLine("2026-12-15 16:00:00:000 => 打开串口:COM1成功!\r\n");
        box->setFocus();
        // The box has the focus and gets real key events, so this shows that neither typing nor
        // Backspace changes the text.
        QTest::keyClicks(box, "typed");
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->toPlainText(),
                 QStringLiteral("2026-12-15 16:00:00:000 => 打开串口:COM1成功!"));
        const QImage img = box->viewport()->grab().toImage();
        QCOMPARE(img.pixelColor(img.width() - 3, img.height() - 3), QColor(Qt::black));
        // Counts clearly green pixels only: green above 160, red and blue below 80. The blended
        // edges of the letters fall outside these limits, so the test asks for more than 30
        // instead of an exact number.
        int green = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                green += c.green() > 160 && c.red() < 80 && c.blue() < 80;
            }
        }
        QVERIFY2(green > 30, "the line is drawn in green");
        box->selectAll();
        QVERIFY(box->textCursor().hasSelection());

        // Without a product Start has nothing to run and changes nothing.
        dlg.OnStart();
        QVERIFY(dlg.StartButton()->isEnabled());
        QVERIFY(!dlg.HasLiveWorker());
    }

    void reportsFromAnotherThreadRunInOrder() {
        CQX_Vantorix001Dlg dlg;
        // The thread reports through the interface, as an engine does, and not through the
        // dialog's own type.
        ReportTarget* target = &dlg;
        const int kLines = 150;
        // Filled by the worker and read by the test only after join(), so it needs no lock.
        std::vector<int32_t> previous;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            target->EnableStart(false);
            target->SetProgressRange(kLines);
            for (int i = 0; i < kLines; ++i) {
                target->AppendInfoLine(FormatLogStamp(std::chrono::system_clock::now()) +
                                       " => line " + std::to_string(i) + "\r\n");
                // Each report is done when the call returns: the bar holds the last one.
                previous.push_back(dlg.Progress()->Pos());
                // Position i + 1 is set after the bar was read, so pass i must have read i. In
                // pass 5, for example, the bar still holds the 5 set by pass 4, and a late or
                // skipped report would show as another number.
                target->SetProgressPos(i + 1);
            }
            target->SetBarColour(kBarRed);
            // Set last, so a true value means that every report before it has returned.
            done = true;
        });
        // The wait handles events while the worker reports. Joining straight away would block this
        // thread, and the worker would wait for ever for its first report to be handled.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), kRunTimeoutMs);
        worker.join();

        const QStringList lines = InfoText(dlg).split(QLatin1Char('\n'));
        // Exactly one line for each report: the line ends leave no empty line between them or at
        // the end.
        QCOMPARE(lines.size(), kLines);
        const QRegularExpression stamped(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3} => line (\\d+)$"));
        for (int i = 0; i < kLines; ++i) {
            const auto m = stamped.match(lines[i]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[i]));
            QCOMPARE(m.captured(1).toInt(), i);
            QCOMPARE(previous[i], i);  // each position report handled in turn
        }
        // The newest line is in view.
        QScrollBar* bar = dlg.InfoBox()->verticalScrollBar();
        // There have to be more lines than the box can show; with no range to scroll, the next
        // comparison would prove nothing.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // The worker's first report locked the button and no later one released it.
        QVERIFY(!dlg.StartButton()->isEnabled());
        QCOMPARE(dlg.Progress()->Message(kPbmGetPos), intptr_t(kLines));
        QCOMPARE(dlg.Progress()->Message(kPbmGetBarColor), intptr_t(kBarRed));
        QCOMPARE(BarPixel(dlg), qRgb(255, 0, 0));
    }

    void startRunsTheUpgradeToItsEnd() {
        // The board stops at block 3 of the second module, which leaves the bar between its ends
        // for as long as the test needs.
        MasterRig rig({}, 3);
        QVERIFY(rig.Start());
        CQX_Vantorix001Dlg dlg;
        dlg.CopySettings(rig.settings);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        Screenshot(dlg, "window_idle.png");

        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        // The click is handled before it returns, so Start is already locked here and a second
        // click could not start another run.
        QVERIFY(!dlg.StartButton()->isEnabled());
        QTRY_VERIFY2_WITH_TIMEOUT(rig.gate.Reached(), qPrintable(InfoText(dlg)), kRunTimeoutMs);
        QVERIFY(!dlg.StartButton()->isEnabled());
        QVERIFY(dlg.ExitButton()->isEnabled());
        const intptr_t midPos = dlg.Progress()->Message(kPbmGetPos);
        QVERIFY(midPos > 0);
        // Asked with 0, the range message gives the upper limit, as the Windows progress bar does.
        QVERIFY(midPos < dlg.Progress()->Message(kPbmGetRange, 0));
        Screenshot(dlg, "window_running.png");
        rig.gate.Open();

        // The button's return is taken as the end of the run; until then the box may still be
        // growing.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.StartButton()->isEnabled(), kRunTimeoutMs);
        QVERIFY2(InfoText(dlg).endsWith(QStringLiteral("升级成功完成!")),
                 qPrintable(InfoText(dlg)));
        CTextProgressCtrl* bar = dlg.Progress();
        QCOMPARE(bar->Message(kPbmGetPos), bar->Message(kPbmGetRange, 0));
        // Polled, because Start can come back shortly before the ending has coloured the bar.
        QTRY_COMPARE_WITH_TIMEOUT(bar->Message(kPbmGetBarColor), intptr_t(kBarGreen),
                                  kRunTimeoutMs);
        QCOMPARE(BarPixel(dlg), qRgb(0, 0xA0, 0));
        // Near the right border as well: the first pixel shows the colour, this one that the bar
        // is filled to its end.
        QCOMPARE(bar->Surface().pixel(bar->width() - 4, 3), qRgb(0, 0xA0, 0));  // full
        Screenshot(dlg, "window_succeeded.png");
        dlg.OnExit();
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.HasLiveWorker());
    }

    void failingRunEndsRedAndANewRunStartsAfresh() {
        MasterBoardOptions options;
        // The board refuses its second module, so the first one has gone through and the bar is
        // past zero when the run fails.
        options.nakModule = 2;
        MasterRig rig(options);
        QVERIFY(rig.Start());
        CQX_Vantorix001Dlg dlg;
        dlg.CopySettings(rig.settings);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));

        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.StartButton()->isEnabled(), kRunTimeoutMs);
        QVERIFY2(InfoText(dlg).endsWith(QStringLiteral("升级失败!")), qPrintable(InfoText(dlg)));
        QCOMPARE(dlg.Progress()->Message(kPbmGetBarColor), intptr_t(kBarRed));
        QVERIFY(dlg.Progress()->Message(kPbmGetPos) > 0);
        QCOMPARE(BarPixel(dlg), qRgb(255, 0, 0));
        // Why, under the bar; no way back to a wizard this window was not given.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.VerdictTitle()->text(), QStringLiteral("升级失败 (发送模块)"),
                                  kRunTimeoutMs);
        // The title names the step that failed, this text the reason.
        QVERIFY2(dlg.VerdictText()->text().contains(QStringLiteral("模块的 XMODEM 传输失败")),
                 qPrintable(dlg.VerdictText()->text()));
        // No settings editor was given to this dialog, so the button has nothing to open.
        QVERIFY(!dlg.SettingsButton()->isEnabled());
        Screenshot(dlg, "window_failed.png");

        // A new run with the same settings gets a new worker; the board's fault was for
        // its second module only, so this run succeeds and the bar turns green.
        rig.board->Reset();
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QVERIFY(!dlg.StartButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(dlg.StartButton()->isEnabled(), kRunTimeoutMs);
        QVERIFY2(InfoText(dlg).endsWith(QStringLiteral("升级成功完成!")),
                 qPrintable(InfoText(dlg).right(400)));
        QTRY_COMPARE_WITH_TIMEOUT(dlg.Progress()->Message(kPbmGetBarColor), intptr_t(kBarGreen),
                                  kRunTimeoutMs);
        QCOMPARE(BarPixel(dlg), qRgb(0, 0xA0, 0));
        // Both runs write into the same box. One separator for two runs means that it stands
        // between them and not before the first.
        QCOMPARE(InfoText(dlg).count(QString::fromUtf8(kRunSeparatorLine)), 1);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.VerdictTitle()->text().startsWith(QStringLiteral("升级成功")),
                                 kRunTimeoutMs);
        // A success has no reason to give, so the text of the failed run must be gone.
        QCOMPARE(dlg.VerdictText()->text(), QString());
    }

    void closingDuringARunStopsTheWorkerFirst_data() {
        // The three ways out have to behave alike: each asks, and each ends the worker before the
        // window goes.
        QTest::addColumn<QString>("how");
        QTest::newRow("close box") << "close";
        QTest::newRow("exit button") << "exit";
        QTest::newRow("escape key") << "escape";
    }

    void closingDuringARunStopsTheWorkerFirst() {
        QFETCH(QString, how);
        MasterRig rig({}, 2);
        QVERIFY(rig.Start());
        CQX_Vantorix001Dlg dlg;
        dlg.CopySettings(rig.settings);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(rig.gate.Reached(), qPrintable(InfoText(dlg)), kRunTimeoutMs);
        QVERIFY(dlg.HasLiveWorker());

        // The operator is asked first; No keeps the run going.
        int asked = 0;
        bool answer = false;
        // Stands in for the real question box, which would wait for a person. It counts the calls
        // and gives the answer set at that moment, so one handler serves for No and then Yes.
        dlg.SetCloseQuestion([&] {
            ++asked;
            return answer;
        });
        auto closeOnce = [&] {
            if (how == "close") {
                dlg.close();
            } else if (how == "exit") {
                QTest::mouseClick(dlg.ExitButton(), Qt::LeftButton);
            } else {
                QTest::keyClick(&dlg, Qt::Key_Escape);
            }
        };
        closeOnce();
        // Exactly one question for one attempt, and it has been answered by the time the call
        // returns.
        QCOMPARE(asked, 1);
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.HasLiveWorker());
        answer = true;

        // The board stays stuck in the middle of a block; the window must not wait for it.
        if (how == "close") {
            // The three ways are written out again because close() must now return true, which
            // closeOnce does not look at.
            QVERIFY(dlg.close());
        } else if (how == "exit") {
            QTest::mouseClick(dlg.ExitButton(), Qt::LeftButton);
        } else {
            QTest::keyClick(&dlg, Qt::Key_Escape);
        }
        QCOMPARE(asked, 2);
        QVERIFY(!dlg.isVisible());
        // Not polled: the worker has to be gone when the closing call returns, though the gate was
        // never opened.
        QVERIFY(!dlg.HasLiveWorker());
        QVERIFY2(InfoText(dlg).endsWith(QStringLiteral("升级失败!")), qPrintable(InfoText(dlg)));
    }

    // On the TCP link the worker stays idle after its run; a run that hangs waiting for
    // the receiver is ended by closing its connection.
    void tcpWorkerEndsWhenTheWindowCloses_data() {
        QTest::addColumn<bool>("hang");
        QTest::addColumn<QString>("ending");
        // The two rows need different care: in one the run is over and its thread waits idle, in
        // the other the thread is stuck in the handshake.
        QTest::newRow("idle after a run, then Exit") << false << "Updating done successfully!!!";
        QTest::newRow("receiver never answers, close box") << true << "Updating done Failed!!!";
    }

    void tcpWorkerEndsWhenTheWindowCloses() {
        QFETCH(bool, hang);
        QFETCH(QString, ending);
        QTemporaryDir dir;
        ProductInfo product;
        product.productName = "TERNA:N20";
        ClassifyProduct(product);
        product.commBaud = 115200;
        const std::vector<uint8_t> package = BuildSlavePackage("TERNA:N20", 0, Pattern(40000, 5));
        UpgradeSettings settings;
        settings.packagePath = dir.filePath("board.pkg").toStdString();
        std::ofstream(settings.packagePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()),
                   static_cast<std::streamsize>(package.size()));
        TcpUpgradeOptions options;
        options.neverAnswer = hang;
        TcpUpgradeService service(options);
        QVERIFY2(service.Start(), service.LastError().c_str());
        settings.product = &product;
        settings.linkType = Link::kTcp;
        settings.receiverIp = "127.0.0.1";
        // The port is read from the service after it has started, so the test needs no fixed
        // number.
        settings.receiverPort = service.PortText();

        CQX_Vantorix001Dlg dlg;
        dlg.CopySettings(settings);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        if (hang) {
            // Polled so that this thread goes on handling the worker's reports; without that the
            // worker might never get as far as its request.
            QTRY_VERIFY_WITH_TIMEOUT(service.WaitRequests(1, 0), kRunTimeoutMs);
            QVERIFY(!dlg.StartButton()->isEnabled());
            // The handshake's wait says its limit and the time left.
            dlg.RefreshWaitStatus();
            // The status is refreshed by hand just before, so the text does not depend on when the
            // window would next renew it.
            QVERIFY2(dlg.VerdictTitle()->text().contains(QStringLiteral("等待接收机应答握手")),
                     qPrintable(dlg.VerdictTitle()->text()));
            QVERIFY(dlg.VerdictTitle()->text().contains(QStringLiteral("最多等待 0:20")));
            bool asked = false;
            // The assignment is also the answer: it notes that the question came and returns true,
            // which lets the window close.
            dlg.SetCloseQuestion([&] { return asked = true; });
            QVERIFY(dlg.close());
            QVERIFY(asked);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(InfoText(dlg).contains(ending), kRunTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(dlg.StartButton()->isEnabled(), kRunTimeoutMs);
            // The opposite of the COM runs, where no worker is left after the run; here it is Exit
            // that has to end it.
            QVERIFY(dlg.HasLiveWorker());
            // Start comes back just before the run's ending: the verdict follows it.
            QTRY_VERIFY_WITH_TIMEOUT(
                dlg.VerdictTitle()->text().startsWith(QStringLiteral("升级成功")), kRunTimeoutMs);
            QTest::mouseClick(dlg.ExitButton(), Qt::LeftButton);
        }
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.HasLiveWorker());
        QVERIFY2(InfoText(dlg).contains(ending), qPrintable(InfoText(dlg).right(400)));
    }

    // Every ending as the bar shows it: its colour tells the verdict, its position stays
    // where the engine left it, and every Start begins from an empty bar.
    void barAtEachEnding_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<intptr_t>("colour");
        // Colour and position are checked apart, since a failure can leave the bar part filled or
        // empty, and red in both cases.
        QTest::addColumn<QString>("position");  // "full", "part" or "empty"
        QTest::newRow("master success") << "success" << intptr_t(kBarGreen) << "full";
        QTest::newRow("master module refused") << "nak" << intptr_t(kBarRed) << "part";
        // A good run comes first and leaves the bar full and green. The failing one must then show
        // an empty bar, which proves that Start cleared it.
        QTest::newRow("port missing after a success")
            << "again-no-port" << intptr_t(kBarRed) << "empty";
        QTest::newRow("TCP stream cut") << "tcp-cut" << intptr_t(kBarRed) << "part";
    }

    void barAtEachEnding() {
        QFETCH(QString, ending);
        QFETCH(intptr_t, colour);
        QFETCH(QString, position);
        MasterBoardOptions options;
        // 0 refuses no module, so the other endings get a board that takes everything.
        options.nakModule = ending == "nak" ? 2 : 0;
        MasterRig rig(options);
        QVERIFY(rig.Start());
        QTemporaryDir dir;
        ProductInfo slave;
        std::unique_ptr<TcpUpgradeService> service;
        // A copy, so the TCP case can replace the package, product and link while the rig's own
        // settings stay as they are for noPort below.
        UpgradeSettings settings = rig.settings;
        if (ending == "tcp-cut") {
            slave.productName = "TERNA:N20";
            ClassifyProduct(slave);
            // Larger than the system's largest send buffer: the cut always comes before
            // the last chunk is handed over, however the threads are scheduled.
            const std::vector<uint8_t> package =
                BuildSlavePackage("TERNA:N20", 0, Pattern(8 << 20, 5));
            settings.packagePath = dir.filePath("board.pkg").toStdString();
            std::ofstream(settings.packagePath, std::ios::binary)
                .write(reinterpret_cast<const char*>(package.data()),
                       static_cast<std::streamsize>(package.size()));
            TcpUpgradeOptions tcp;
            // The cut comes after 160000 of more than 8 million bytes, about 2 percent of the way:
            // past the start and far from the end, as "part" requires.
            tcp.closeAfterBytes = 160000;
            service = std::make_unique<TcpUpgradeService>(tcp);
            QVERIFY(service->Start());
            // Points to the local product, which is declared before the dialog and so outlives it.
            settings.product = &slave;
            settings.linkType = Link::kTcp;
            settings.receiverIp = "127.0.0.1";
            settings.receiverPort = service->PortText();
        }
        CQX_Vantorix001Dlg dlg;
        dlg.CopySettings(settings);
        dlg.SetCloseQuestion([] { return true; });
        UpgradeSettings noPort = rig.settings;
        noPort.comPort = dir.filePath("no-such-port").toStdString();
        // Stands in for the wizard: it hands back the same settings with a port that does not
        // exist, and the dialog takes them as its new target.
        dlg.SetSettingsEditor([&] { return std::optional<UpgradeSettings>(noPort); });
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        CTextProgressCtrl* bar = dlg.Progress();
        // Waits for the button and then for the verdict, because Start is released a little
        // earlier. A failed wait leaves the lambda, not the test.
        auto runOnce = [&] {
            QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(dlg.StartButton()->isEnabled(), kRunTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(!dlg.VerdictTitle()->text().isEmpty(), kRunTimeoutMs);
        };
        runOnce();
        if (ending == "again-no-port") {
            QCOMPARE(bar->Message(kPbmGetBarColor), intptr_t(kBarGreen));
            QVERIFY(
                dlg.TargetLabel()->text().endsWith(QString::fromStdString(rig.settings.comPort)));
            QTest::mouseClick(dlg.SettingsButton(), Qt::LeftButton);
            // The old verdict was about the old target: it goes, the new target shows.
            QCOMPARE(dlg.VerdictTitle()->text(), QString());
            QVERIFY(dlg.TargetLabel()->text().endsWith(QStringLiteral("no-such-port")));
            runOnce();
        }
        QCOMPARE(bar->Message(kPbmGetBarColor), colour);
        const QRgb seen = BarPixel(dlg);
        // The colour value is turned into channels and put together again as an opaque pixel, so
        // that it can be compared with one read from the surface.
        const QRgb drawn = qRgb(qRed(ColorFromRef(uint32_t(colour)).rgb()),
                                qGreen(ColorFromRef(uint32_t(colour)).rgb()),
                                qBlue(ColorFromRef(uint32_t(colour)).rgb()));
        const intptr_t pos = bar->Message(kPbmGetPos);
        const intptr_t max = bar->Message(kPbmGetRange, 0);
        if (position == "full") {
            QCOMPARE(pos, max);
            QCOMPARE(seen, drawn);
        } else if (position == "part") {
            // Both ends are excluded: the bar was neither emptied by the failure nor run to its
            // end.
            QVERIFY2(pos > 0 && pos < max, qPrintable(QString::number(pos)));
            QCOMPARE(seen, drawn);
        } else {
            QCOMPARE(pos, intptr_t(0));
            QVERIFY(seen != drawn);  // nothing filled: the bar's empty colour
        }
        if (ending == "tcp-cut") {
            Screenshot(dlg, "main-window-tcp-failed.png");
        }
        // The verdict is large and in the verdict's colour.
        QVERIFY(dlg.VerdictTitle()->font().pointSizeF() > dlg.font().pointSizeF() * 1.4);
    }

    // While the board writes its firmware the bar stays where the transfer left it and
    // the line under it counts the time so far against the tool's limit.
    void flashingWaitShowsTheTimeSoFar() {
        QTemporaryDir dir;
        SlaveBoardOptions options;
        // Long enough for the title to be read, for 1.2 seconds to pass and for a second reading,
        // all before the board is done.
        options.flashMs = 3000;
        std::unique_ptr<SlaveBoard> board = SlaveBoard::Open(options);
        QVERIFY(board);
        QVERIFY(board->Start());
        ProductInfo product;
        product.productName = "TERNA:N20";
        ClassifyProduct(product);
        product.commBaud = 115200;
        product.downloadBaud = 115200;
        const std::vector<uint8_t> package = BuildSlavePackage("TERNA:N20", 0, Pattern(300000, 9));
        UpgradeSettings settings;
        settings.packagePath = dir.filePath("board.pkg").toStdString();
        std::ofstream(settings.packagePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()),
                   static_cast<std::streamsize>(package.size()));
        settings.product = &product;
        settings.linkType = Link::kCom;
        settings.autoRestart = true;
        settings.comPort = board->PortName();
        CQX_Vantorix001Dlg dlg;
        dlg.CopySettings(settings);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        // The transfer has to be over before the bar is noted, and this title is the sign that the
        // wait for the board has begun.
        QTRY_VERIFY2_WITH_TIMEOUT(
            dlg.VerdictTitle()->text().startsWith(QStringLiteral("板卡正在写入固件")),
            qPrintable(InfoText(dlg).right(300)), kRunTimeoutMs);
        QVERIFY2(dlg.VerdictTitle()->text().contains(QStringLiteral("最多等待 8:00")),
                 qPrintable(dlg.VerdictTitle()->text()));
        const intptr_t pos = dlg.Progress()->Message(kPbmGetPos);
        // Still the colour of a running upgrade; there is no verdict yet.
        QCOMPARE(dlg.Progress()->Message(kPbmGetBarColor), intptr_t(kBarBlue));
        // A little over one second, so the time shown is 0:01 and stays so until 2 seconds have
        // passed. qWait also keeps handling events, which a plain sleep would not.
        QTest::qWait(1200);
        dlg.RefreshWaitStatus();
        QVERIFY2(dlg.VerdictTitle()->text().contains(QStringLiteral("已用 0:01")),
                 qPrintable(dlg.VerdictTitle()->text()));
        Screenshot(dlg, "main-window-flashing.png");
        // The same position as before the wait: the passing time moves the title but not the bar.
        QCOMPARE(dlg.Progress()->Message(kPbmGetPos), pos);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.VerdictTitle()->text().startsWith(QStringLiteral("升级成功")),
                                 kRunTimeoutMs);
        QCOMPARE(dlg.Progress()->Message(kPbmGetBarColor), intptr_t(kBarGreen));
    }

    // An engine line that starts or ends with line ends of its own shows its text on the
    // stamped line.
    void lineEndsOfTheEngineStayOnTheStampedLine() {
        CQX_Vantorix001Dlg dlg;
        // Emptied first, so the comparison below covers the two lines of this test and nothing
        // else.
        dlg.InfoBox()->clear();
        // The line end after the arrow would otherwise leave the stamp alone on its line, and the
        // two at the end would leave a blank line before the next stamp.
        dlg.AppendInfoLine("2026-12-15 16:00:00:000 => \r\nUpdating done successfully!!!\r\n\r\n");
        dlg.AppendInfoLine("2026-12-15 16:00:01:000 => 下一行\r\n");
        QCOMPARE(InfoText(dlg),
                 QStringLiteral("2026-12-15 16:00:00:000 => Updating done "
                                "successfully!!!\n2026-12-15 16:00:01:000 => 下一行"));
    }

    void aboutEntryOpensTheAboutBox() {
        CQX_Vantorix001Dlg dlg;
        const QList<QAction*> actions = dlg.WindowMenu()->actions();
        QVERIFY(!actions.isEmpty());
        // The entry is found by its place, so a new entry has to go in before it.
        QAction* about = actions.last();
        QCOMPARE(about->text(), QStringLiteral("关于 QX_Vantorix(&A)"));
        QString seen;
        QString runLog;
        // Queued before the entry is triggered, because trigger() returns only when the box has
        // been closed. The timer fires in the box's own event loop, reads the texts and presses
        // OK, which lets the test go on.
        QTimer::singleShot(0, this, [&] {
            if (auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
                seen = box->windowTitle();
                runLog = box->RunLogText()->toPlainText();
                Screenshot(*box, "about_box.png");
                QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("okButton")),
                                  Qt::LeftButton);
            }
        });
        about->trigger();
        // Stays empty if another window or none was open when the timer fired, so this also proves
        // that the right box appeared.
        QCOMPARE(seen, QStringLiteral("关于 QX_Vantorix"));
        QCOMPARE(runLog, QStringLiteral("运行日志: 未创建"));  // this test opens no run log
    }

    // A box from the engine is the window's to show; the one no run can go on after ends
    // the program once it is closed, and only that one.
    void engineBoxIsShownAndOnlyTheLastOneEndsTheProgram() {
        CQX_Vantorix001Dlg dlg;
        std::vector<std::string> shown;
        // The handler collects the texts so that no box waits for a click. It is shared by the
        // whole program and captures a local, so the previous one has to be put back before the
        // test ends.
        MessageBoxHandler previous =
            SetMessageBoxHandler([&](const MessageBoxRequest& r) { shown.push_back(r.text); });
        std::vector<int> ends;
        // Notes the exit code instead of ending the program, which would take the test down with
        // it.
        dlg.SetProgramEnd([&](int code) { ends.push_back(code); });
        dlg.ShowMessage({"", "Invalid argument", MessageIcon::Information, nullptr});
        // An ordinary box was shown and closed, and the program goes on.
        QCOMPARE(ends.size(), size_t(0));
        MessageBoxRequest last;
        last.text = "Thread Zephra As Slave : 不支持的数据连接类型!";
        last.endsProgram = true;
        dlg.ShowMessage(last);
        SetMessageBoxHandler(previous);
        QCOMPARE(shown, (std::vector<std::string>{"Invalid argument", last.text}));
        // One entry with code 0: the second box asked for the end once, and the first did not ask
        // at all.
        QCOMPARE(ends, std::vector<int>{0});
    }
};

// Supplies main() with an application object, which the widgets need, and runs the slots above in
// their order.
QTEST_MAIN(WindowMainTest)
#include "window_main_test.moc"
