// The station window against four simulated master-family boards: the rows and their
// verdicts, a run log and a record row per board, Stop in the middle, the failed ones run
// again, and a close request during a run.

#include "ui/window/station_window.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "core/language.h"
#include "core/sleeper.h"
#include "package/package_builder.h"
#include "session/slot_waiter.h"
#include "sim/slave_board.h"
#include "station_rig.h"

using namespace qxv;
using qxv::qt::StationWindow;
using qxv::test::NoPauseSleeper;
using qxv::test::Pattern;
using qxv::test::StationRig;

namespace {

constexpr int kBoards = StationRig::kBoards;
// The limit of one polled wait, not of a whole test; a wait returns as soon as its condition
// holds.
constexpr int kRunTimeoutMs = 30000;

// The enum's value is used as the column number, so the order of StationColumn has to stay the
// order of the model's columns.
QString CellText(const StationWindow& window, int row, StationColumn column) {
    return window.Model()->index(row, static_cast<int>(column)).data().toString();
}

void Screenshot(QWidget& w, const char* name) {
    // A failing QVERIFY2 returns from this helper only: the test is marked failed, but its caller
    // goes on with the next line.
    const QString path = QDir(QStringLiteral(QXV_SCREENSHOT_DIR)).filePath(name);
    QVERIFY2(w.grab().save(path), qPrintable(path));
}

}  // namespace

// Each test builds its own rig and window, starts the boards from the window, and uses the rig's
// gate to hold transfers midway while it looks at the buttons and rows. Boards run apart from the
// test's thread, so results are polled with the QTRY macros, which keep the event loop turning.
// Logs and records are read from disk after the run has ended.
class StationWindowTest : public QObject {
    Q_OBJECT
    NoPauseSleeper sleeper_;

  private slots:
    // The pointer goes to a member of this object, so cleanupTestCase takes it back before the
    // object is destroyed.
    void initTestCase() { SetSleeper(&sleeper_); }
    void cleanupTestCase() { SetSleeper(nullptr); }
    // Runs after each data row too, also one that failed early. Without it the English row would
    // leave its language to the later tests, which compare Chinese texts.
    void cleanup() { SetDisplayLanguage(Language::kChinese); }

    void fourBoardsOneFailing_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("zh") << false;
        QTest::newRow("en") << true;
    }

    // Four rows, three upgraded and one failed in red; four run logs, four record rows;
    // the failed board's lines when its row is selected.
    void fourBoardsOneFailing() {
        QFETCH(bool, english);
        SetDisplayLanguage(english ? Language::kEnglish : Language::kChinese);
        // With true as the first argument the board of row 2 fails by itself and three reach the
        // gate; the tests that pass false wait for all four there.
        StationRig rig(true, true);
        QCOMPARE(int(rig.targets.size()), kBoards);
        StationWindow window(rig.job, rig.targets, rig.Options());
        // Has to be asked for before show(); this test never clicks Start.
        window.StartWhenShown();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.Model()->rowCount(), kBoards);

        // In the middle: three boards held in their second module, the fourth failing.
        QTRY_COMPARE_WITH_TIMEOUT(rig.gate.Arrived(), kBoards - 1, kRunTimeoutMs);
        // The failing board does not stop at the gate, and whether it fails before or after the
        // others arrive is open, so its row gets a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(window.Model()->Row(2).state == BoardRow::State::kFailed,
                                 kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.Model()->Row(0).percent > 0, kRunTimeoutMs);
        // One row has already failed, yet the run lasts as long as a board is still going: Start
        // stays locked and Stop usable.
        QVERIFY(!window.StartButton()->isEnabled());
        QVERIFY(window.StopButton()->isEnabled());
        // The box follows the selected row. This selection is kept to the end of the test, so the
        // box checked after the run is still that of the failed board.
        window.Table()->selectRow(2);
        QTRY_VERIFY_WITH_TIMEOUT(!window.InfoBox()->toPlainText().isEmpty(), kRunTimeoutMs);
        Screenshot(window, english ? "station-running-en.png" : "station-running.png");
        // Comes after the checks made in mid-run; once the gate is open the three held boards can
        // finish at any moment.
        rig.gate.Open();

        QTRY_VERIFY_WITH_TIMEOUT(!window.Control().Running(), kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.StartButton()->isEnabled(), kRunTimeoutMs);
        // The window shows the end within a tenth of a second.
        QTRY_COMPARE_WITH_TIMEOUT(
            window.Counts()->text(),
            english ? QStringLiteral("Upgraded 3    failed 1    running 0    waiting 0")
                    : QStringLiteral("已升级 3    失败 1    进行中 0    等待 0"),
            kRunTimeoutMs);
        // Rows keep the order of the targets, so row 2 is the failed board here as well as during
        // the run.
        for (int row = 0; row < kBoards; ++row) {
            const StationTableRow& shown = window.Model()->Row(row);
            QCOMPARE(shown.target, rig.targets[size_t(row)].label);
            QCOMPARE(shown.state,
                     row == 2 ? BoardRow::State::kFailed : BoardRow::State::kSucceeded);
            QCOMPARE(shown.colour, row == 2 ? kRowRed : kRowGreen);
        }
        // A failed row keeps the step it failed in.
        QCOMPARE(CellText(window, 2, StationColumn::kStep),
                 english ? QStringLiteral("sending a module") : QStringLiteral("发送模块"));
        QVERIFY(CellText(window, 0, StationColumn::kVerdict)
                    .startsWith(english ? QStringLiteral("Upgraded") : QStringLiteral("升级成功")));
        QVERIFY(window.AgainButton()->isEnabled());
        QVERIFY2(window.InfoBox()->toPlainText().contains(
                     english ? QStringLiteral("Upgrade failed!") : QStringLiteral("升级失败!")),
                 qPrintable(window.InfoBox()->toPlainText()));
        Screenshot(window, english ? "station-ended-en.png" : "station-ended.png");

        const QStringList logs = rig.Logs();
        QCOMPARE(logs.size(), kBoards);
        int failed = 0;
        // The logs are searched for the Chinese endings in both data rows: the display language
        // changes the window's texts, not these lines. The bool from contains() adds 0 or 1, so
        // the sum is the number of failed boards.
        for (const QString& log : logs) {
            const QString text = rig.Log(log);
            failed += text.contains(QStringLiteral("升级失败!"));
            QVERIFY2(text.contains(QStringLiteral("升级失败!")) ||
                         text.contains(QStringLiteral("升级成功完成!")),
                     qPrintable(log));
        }
        QCOMPARE(failed, 1);
        const QStringList records = StationRig::Records(window.Control().RecordPath());
        // One header line and one line per board: 4 + 1 = 5.
        QCOMPARE(records.size(), kBoards + 1);
        QVERIFY(records[0].startsWith(QStringLiteral("start_time,")));
        // The commas on both sides make the filter match a whole field. 3 succeeded and 1 failed
        // account for the four boards, so no row can have another result.
        QCOMPARE(records.filter(QStringLiteral(",succeeded,")).size(), kBoards - 1);
        QCOMPARE(records.filter(QStringLiteral(",failed,")).size(), 1);
    }

    // Stop with every board in the middle of its transfer: each takes its failure ending,
    // its run log ends and its record is written; the stopped ones then run again.
    void stopInTheMiddleThenRunTheStoppedAgain() {
        StationRig rig(false, true);
        StationWindow window(rig.job, rig.targets, rig.Options());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Nothing has failed or been stopped yet, so there is nothing to run again.
        QVERIFY(!window.AgainButton()->isEnabled());
        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        // With four arrivals no board can end by itself any more, so the endings below come from
        // Stop.
        QTRY_COMPARE_WITH_TIMEOUT(rig.gate.Arrived(), kBoards, kRunTimeoutMs);
        // Escape leaves running boards alone.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        QVERIFY(window.Control().Running());
        // The gate is still shut: the run has to end although the held boards send no further
        // answer.
        QTest::mouseClick(window.StopButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Control().Running(), kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.AgainButton()->isEnabled(), kRunTimeoutMs);
        // The rows are polled one by one because the window may show an ending a little after the
        // run itself is over.
        for (int row = 0; row < kBoards; ++row) {
            QTRY_COMPARE_WITH_TIMEOUT(window.Model()->Row(row).state, BoardRow::State::kStopped,
                                      kRunTimeoutMs);
        }
        QCOMPARE(rig.Logs().size(), kBoards);
        QCOMPARE(StationRig::Records(window.Control().RecordPath())
                     .filter(QStringLiteral(",stopped,"))
                     .size(),
                 kBoards);

        // Both runs use the same gate. Left shut, it would hold the second run just as it held the
        // first.
        rig.gate.Open();
        for (auto& board : rig.boards) {
            board->Reset();
        }
        // A mouse click is handled before the call returns, so the button can be checked at once,
        // without polling.
        QTest::mouseClick(window.AgainButton(), Qt::LeftButton);
        QVERIFY(!window.AgainButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!window.Control().Running() && window.StartButton()->isEnabled(),
                                 kRunTimeoutMs);
        // All four had been stopped, so all four run again, and their earlier result no longer
        // counts in the line.
        QTRY_COMPARE_WITH_TIMEOUT(window.Counts()->text(),
                                  QStringLiteral("已升级 4    失败 0    进行中 0    等待 0"),
                                  kRunTimeoutMs);
        // The second run writes new logs beside the old ones: 4 + 4 = 8.
        QCOMPARE(rig.Logs().size(), 2 * kBoards);
        QCOMPARE(StationRig::Records(window.Control().RecordPath())
                     .filter(QStringLiteral(",succeeded,"))
                     .size(),
                 kBoards);
    }

    void closeRequestDuringARunStopsEveryBoardFirst_data() {
        QTest::addColumn<bool>("signal");
        QTest::newRow("close box") << false;
        QTest::newRow("signal") << true;
    }

    // The window goes only after every board has taken its ending; nothing is lost.
    void closeRequestDuringARunStopsEveryBoardFirst() {
        QFETCH(bool, signal);
        StationRig rig(false, true);
        StationWindow window(rig.job, rig.targets, rig.Options());
        bool asked = false;
        // In the signal row the flag is all that changes, so the window has to ask this function
        // by itself while it runs.
        window.SetCloseRequest([&asked] { return asked; });
        window.StartWhenShown();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(rig.gate.Arrived(), kBoards, kRunTimeoutMs);
        if (signal) {
            asked = true;
        } else {
            // The result is not checked, since the window may put the closing off until its boards
            // have ended; the wait below looks for the window to go.
            window.close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kRunTimeoutMs);
        // Checked without polling: by the time the window is hidden the run must already be over.
        QVERIFY(!window.Control().Running());
        QCOMPARE(rig.Logs().size(), kBoards);
        // A stopped board's log carries the failure ending, while its record row below says
        // stopped.
        for (const QString& log : rig.Logs()) {
            QVERIFY2(rig.Log(log).contains(QStringLiteral("升级失败!")), qPrintable(log));
        }
        QCOMPARE(StationRig::Records(window.Control().RecordPath())
                     .filter(QStringLiteral(",stopped,"))
                     .size(),
                 kBoards);
    }

    // Continuous mode with two boards in turn behind one port name: each upgraded without
    // a click, the row telling what the slot waits for and its counts, Stop ending the
    // wait at once; two run logs, two succeeded rows.
    void continuousTwoBoardsInTurn() {
        QTemporaryDir dir;
        const std::vector<uint8_t> package = BuildSlavePackage("TERNA:N20", 0, Pattern(20000, 4));
        UpgradeJob job;
        job.packagePath = dir.filePath("fw.pkg").toStdString();
        job.autoRestart = true;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it.
        std::ofstream(job.packagePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()),
                   static_cast<std::streamsize>(package.size()));
        const std::string link = dir.filePath("ttyQX1").toStdString();
        SlaveBoardOptions boardOptions;
        boardOptions.flashMs = 50;
        boardOptions.expectedImage = package;
        // Called once for each board. Both get the same link path, so the target made from it
        // stays valid when the board behind it changes.
        auto plugIn = [&] {
            auto board = SlaveBoard::Open(boardOptions, link);
            board->Start();
            return board;
        };
        std::unique_ptr<SlaveBoard> board = plugIn();
        std::vector<UpgradeTarget> targets;
        std::string problem;
        QVERIFY(MakeUpgradeTargets({link}, {}, &targets, &problem));
        StationControlOptions options;
        options.logDir = dir.path().toStdString();
        options.toolVersion = "9.9";
        StationWindow window(job, targets, options);
        QVERIFY(window.ContinuousBox()->isEnabled());
        // The mode has to be chosen before Start, because the box is locked while a run is on.
        window.ContinuousBox()->setChecked(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        QVERIFY(!window.ContinuousBox()->isEnabled());

        // The row holds the wait as shown text, so it is compared with the wording in the current
        // display language.
        const std::string removal = SlotWaitText(SlotWait::kRemoval).Shown();
        const std::string next = SlotWaitText(SlotWait::kNextBoard).Shown();
        QTRY_VERIFY_WITH_TIMEOUT(window.Model()->Row(0).waiting == removal, kRunTimeoutMs);
        QCOMPARE(window.Model()->Row(0).done, 1);
        QCOMPARE(window.Model()->Row(0).state, BoardRow::State::kSucceeded);
        QCOMPARE(CellText(window, 0, StationColumn::kStep), QString::fromStdString(removal));
        board.reset();  // unplugged
        QTRY_VERIFY_WITH_TIMEOUT(window.Model()->Row(0).waiting == next, kRunTimeoutMs);
        // No board is connected now, and the run must go on all the same.
        QVERIFY(window.Control().Running());
        board = plugIn();
        // Both parts are needed: the count proves that the second board was upgraded, the text
        // that the slot is again waiting for a removal.
        QTRY_VERIFY_WITH_TIMEOUT(
            window.Model()->Row(0).done == 2 && window.Model()->Row(0).waiting == removal,
            kRunTimeoutMs);
        QCOMPARE(window.Model()->Row(0).failed, 0);
        // Only the end is compared, as the totals over all boards follow the counts for the
        // current rows.
        QTRY_VERIFY_WITH_TIMEOUT(
            window.Counts()->text().endsWith(QStringLiteral("全部: 已完成 2, 失败 0")),
            kRunTimeoutMs);
        QCOMPARE(CellText(window, 0, StationColumn::kBoards), QStringLiteral("已完成 2, 失败 0"));
        Screenshot(window, "station-continuous.png");

        QTest::mouseClick(window.StopButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Control().Running(), kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.ContinuousBox()->isEnabled(), kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.Model()->Row(0).waiting.empty(), kRunTimeoutMs);
        // Stop here ends a wait, not a transfer, so the row keeps the result of its last board
        // instead of turning to stopped.
        QCOMPARE(window.Model()->Row(0).state, BoardRow::State::kSucceeded);
        const QStringList logs =
            QDir(dir.path()).entryList({QStringLiteral("QX_Vantorix_Log*.txt")}, QDir::Files);
        QCOMPARE(logs.size(), 2);
        const QStringList records = StationRig::Records(window.Control().RecordPath());
        // The header and one row for each of the two boards.
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.filter(QStringLiteral(",succeeded,")).size(), 2);
    }
};

// Makes the application object and runs the private slots in order. The moc file is included after
// it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(StationWindowTest)
#include "station_window_test.moc"
