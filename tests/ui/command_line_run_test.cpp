// The GUI program started with a package and targets: refusals as message boxes and exit
// code 2, several targets in the station window, one target in the upgrade window.

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <functional>

#include "app.h"
#include "core/app_info.h"
#include "core/message_box.h"
#include "core/run_log.h"
#include "session/gui_command_line.h"
#include "session/station_profile.h"
#include "station_rig.h"
#include "support/temp_dir.h"
#include "ui/window/station_window.h"
#include "ui/window/upgrade_dialog.h"

using namespace qxv;
using namespace qxv::qt;
using qxv::test::NoPauseSleeper;
using qxv::test::StationRig;

namespace {

constexpr int kRunTimeoutMs = 30000;

// The program name goes in front because the parser expects a full argument vector, as main
// receives it. A command line the parser rejects is only logged as a warning, and the caller goes
// on with the line as the parser left it.
GuiCommandLine Parsed(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "qx-vantorix");
    GuiCommandLine line;
    std::string problem;
    if (!ParseGuiCommandLine(arguments, &line, &problem)) {
        qWarning("%s", problem.c_str());
    }
    return line;
}

// Only a visible top-level widget of exactly this class or one derived from it counts, so a window
// that exists but is hidden or already closed gives nullptr. Callers test for nullptr because the
// first polls can come before the window is shown.
template <typename Window>
Window* OpenWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// Plays the operator while the program runs: act is called every 50 ms until it says done.
void WhileRunning(std::function<bool()> act) {
    // The timer is on the heap without a parent because WhileRunning returns before the program
    // under test has run at all. It frees itself once act says done, through deleteLater because
    // this code runs inside the timer's own signal.
    auto* timer = new QTimer;
    // act is copied into the connection, but the test's locals it refers to are not. Those locals
    // have to live until act has returned true, which the tests ensure by declaring them before
    // the run and letting act close the window itself.
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (act()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    // No tick comes until an event loop runs, so a test calls WhileRunning first and then the
    // blocking RunCommandLineUpgrade, whose loop drives the polling.
    timer->start(50);
}

}  // namespace

// Each test builds a StationRig, turns its paths and ports into a command line, and calls
// RunCommandLineUpgrade, which blocks until the window is closed. Where a window is expected, a
// poll set up beforehand has to close it. What was seen inside the poll is kept in locals and
// checked after the call returns.
class CommandLineRunTest : public QObject {
    Q_OBJECT
    NoPauseSleeper sleeper_;
    // Texts of the message boxes raised since init last cleared the list. The handler only records
    // them, so no modal box waits for a click.
    std::vector<std::string> boxes_;

  private slots:
    void initTestCase() {
        SetSleeper(&sleeper_);
        SetMessageBoxHandler(
            [this](const MessageBoxRequest& request) { boxes_.push_back(request.text); });
    }
    void cleanupTestCase() {
        // The sleeper and the handler both refer to this object, so they are taken out again
        // before it is destroyed.
        SetSleeper(nullptr);
        SetMessageBoxHandler(nullptr);
    }
    // Qt Test calls this before each data row as well as each plain test, so a count of boxes
    // covers one run only.
    void init() { boxes_.clear(); }

    void refusalsAreMessageBoxesAndExitCodeTwo_data() {
        QTest::addColumn<int>("boards");
        QTest::addColumn<bool>("junkPackage");
        QTest::addColumn<QString>("said");
        QTest::newRow("log folder") << 2 << false << "--log-dir";
        QTest::newRow("package, station") << 2 << true << "";
        QTest::newRow("package, one board") << 1 << true << "";
    }
    void refusalsAreMessageBoxesAndExitCodeTwo() {
        QFETCH(int, boards);
        QFETCH(bool, junkPackage);
        QFETCH(QString, said);
        StationRig rig(false, false, boards);
        std::vector<std::string> arguments;
        if (junkPackage) {
            // A hundred zero bytes replace the rig's package at the same path, so the file exists
            // and can be read but is not a package.
            test::WriteFile(rig.job.packagePath, std::vector<uint8_t>(100, 0));
        }
        arguments.push_back(rig.job.packagePath);
        for (const UpgradeTarget& target : rig.targets) {
            arguments.insert(arguments.end(), {"--port", target.port});
        }
        // Each row has one cause for refusal: a junk package comes with a log folder that exists,
        // and a good package with one that does not. Otherwise the single box expected below could
        // not be tied to its cause.
        arguments.insert(arguments.end(), {"--log-dir", junkPackage ? rig.dir.path().toStdString()
                                                                    : "/nonexistent"});
        QCOMPARE(RunCommandLineUpgrade(Parsed(arguments)), kGuiExitRefused);
        // Exactly one box is expected, also with two boards: the refusal is told once for the
        // command line, not once per board. The check also guards the use of boxes_[0] on the next
        // line, since QCOMPARE leaves the test when it fails.
        QCOMPARE(boxes_.size(), size_t(1));
        QVERIFY2(QString::fromStdString(boxes_[0]).contains(said), boxes_[0].c_str());
        QVERIFY(OpenWindow<StationWindow>() == nullptr);
    }

    // Two boards, --start and --report: the station runs at once and records both.
    void severalTargetsOpenTheStationAndStart() {
        StationRig rig(false, false, 2);
        const std::string record = rig.dir.filePath("line.csv").toStdString();
        std::vector<std::string> arguments = {rig.job.packagePath, "--start",
                                              "--report",          record,
                                              "--log-dir",         rig.dir.path().toStdString()};
        for (const UpgradeTarget& target : rig.targets) {
            arguments.insert(arguments.end(), {"--port", target.port});
        }
        bool ran = false;
        WhileRunning([&ran] {
            StationWindow* window = OpenWindow<StationWindow>();
            // Not running is true before the start as well as after the end, so it is not enough
            // alone. The second board's row must also have left the queue, which shows that the
            // run has really taken place.
            if (window == nullptr || window->Control().Running() ||
                window->Control().Table().RowsNow()[1].state == BoardRow::State::kQueued) {
                return false;
            }
            ran = true;
            // Closing the window is what lets RunCommandLineUpgrade return; without it the test
            // would hang in the event loop.
            window->ExitButton()->click();
            return true;
        });
        QCOMPARE(RunCommandLineUpgrade(Parsed(arguments)), 0);
        QVERIFY(ran);
        QVERIFY(boxes_.empty());
        const QStringList records = StationRig::Records(record);
        // The commas on both sides make this match a whole field rather than a part of some longer
        // text, and the header row does not count as a success.
        QCOMPARE(records.filter(QStringLiteral(",succeeded,")).size(), 2);
        // Each row names the package by the digest of the bytes the boards were sent.
        QCOMPARE(
            records.filter(QRegularExpression(QStringLiteral(",fw\\.pkg,[0-9a-f]{64},"))).size(),
            2);
        // One run log for each board, not one shared by the station.
        QCOMPARE(rig.Logs().size(), 2);
    }

    // One target is today's window: the run log opened at start with the configuration
    // block, the upgrade started by --start.
    void oneTargetOpensTheUpgradeWindow() {
        StationRig rig(false, false, 1);
        const std::vector<std::string> arguments = {
            rig.job.packagePath, "--port",    rig.targets[0].port,
            "--start",           "--log-dir", rig.dir.path().toStdString()};
        bool ended = false;
        WhileRunning([&ended] {
            // An enabled Start button alone could mean that the run has not begun, and the success
            // text alone could come before the window is ready again. Together they mark a
            // finished run.
            CQX_Vantorix001Dlg* window = OpenWindow<CQX_Vantorix001Dlg>();
            if (window == nullptr || !window->StartButton()->isEnabled() ||
                !window->InfoBox()->toPlainText().contains(QStringLiteral("升级成功完成!"))) {
                return false;
            }
            // Set just before the exit, so a window that closes for some other reason leaves it
            // false and the check after the run fails.
            ended = true;
            window->OnExit();
            return true;
        });
        QCOMPARE(RunCommandLineUpgrade(Parsed(arguments)), 0);
        QVERIFY(ended);
        const QStringList logs = rig.Logs();
        QCOMPARE(logs.size(), 1);
        const QString log = rig.Log(logs[0]);
        QVERIFY2(log.contains(QString::fromStdString(rig.targets[0].port)), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("升级成功完成!")), qPrintable(log));
    }

    // --station with a locked profile: the station it describes opens and runs (--start);
    // its settings cannot be changed until Unlock, then Save writes the same station again.
    void aLockedStationProfileOpensTheStation() {
        StationRig rig(false, false, 2);
        StationProfile profile;
        profile.options.package = rig.job.packagePath;
        for (const UpgradeTarget& target : rig.targets) {
            profile.options.ports.push_back(target.port);
        }
        profile.options.logDir = rig.dir.path().toStdString();
        profile.options.report = rig.dir.filePath("line.csv").toStdString();
        // Set along with the report path, as the profile keeps whether a report was asked for
        // apart from where it goes.
        profile.options.reportGiven = true;
        profile.locked = true;
        const std::string path = rig.dir.filePath("line.station").toStdString();
        const std::string copy = rig.dir.filePath("copy.station").toStdString();
        std::string problem;
        // The profile must be on disk before the run, since the command line passes only its path.
        QVERIFY2(SaveStationProfile(path, profile, &problem), problem.c_str());
        bool checked = false;
        WhileRunning([&] {
            StationWindow* window = OpenWindow<StationWindow>();
            // The lock is examined only after the run has ended. During a run the controls could
            // be disabled for that reason, and the checks below would then prove nothing about the
            // lock.
            if (window == nullptr || window->Control().Running() ||
                window->Control().Table().RowsNow()[1].state == BoardRow::State::kQueued ||
                !window->StartButton()->isEnabled()) {
                return false;
            }
            // Locked: Start still works; nothing of the settings does.
            checked = !window->SaveButton()->isEnabled() && !window->LockBox()->isEnabled() &&
                      !window->ContinuousBox()->isEnabled() && window->LockBox()->isChecked() &&
                      window->UnlockButton()->isVisible() && window->UnlockButton()->isEnabled();
            // Taken before the click on Unlock, so that the picture shows the locked state.
            window->grab().save(QStringLiteral(QXV_SCREENSHOT_DIR "/station_locked.png"));
            window->UnlockButton()->click();
            // The earlier result is carried along, so checked ends true only if both the locked
            // and the unlocked state were right.
            checked = checked && window->SaveButton()->isEnabled() &&
                      window->LockBox()->isEnabled() && window->ContinuousBox()->isEnabled() &&
                      !window->UnlockButton()->isVisible();
            // Clearing the lock and ticking the continuous box make the saved copy differ from the
            // profile that was opened. The checks after the run can then tell a real save of the
            // window's settings from a plain copy of the file.
            window->LockBox()->setChecked(false);
            window->ContinuousBox()->setChecked(true);  // saved with the profile
            // Stands in for the file dialog, which would wait for a user. An empty suggestion is
            // answered with an empty path, so copy.station is not chosen and reading it back after
            // the run fails.
            window->SetSavePathChooser([&copy](const std::string& suggested) {
                return suggested.empty() ? std::string() : copy;
            });
            window->SaveButton()->click();
            window->ExitButton()->click();
            return true;
        });
        QCOMPARE(RunCommandLineUpgrade(Parsed({"--station", path, "--start"})), 0);
        QVERIFY(checked);
        // QVERIFY2 may evaluate its message even when the check passes, and boxes_[0] on an empty
        // list would be out of range, hence the second test of empty.
        QVERIFY2(boxes_.empty(), boxes_.empty() ? "" : boxes_[0].c_str());
        QCOMPARE(StationRig::Records(profile.options.report)
                     .filter(QStringLiteral(",succeeded,"))
                     .size(),
                 2);
        // Two fields were changed in the window and must differ; ports, package and report were
        // not touched and must come back exactly as they were.
        StationProfile saved;
        QVERIFY2(ReadStationProfile(copy, &saved, &problem), problem.c_str());
        QVERIFY(!saved.locked);
        QVERIFY(saved.options.continuous);
        QCOMPARE(saved.options.ports, profile.options.ports);
        QCOMPARE(saved.options.package, profile.options.package);
        QCOMPARE(saved.options.report, profile.options.report);
    }

    // A profile of one board opens the upgrade window, as the command line would; locked,
    // its Settings (the way back to the wizard) stays disabled, --unlock offers it.
    void aLockedProfileOfOneBoardKeepsSettingsDisabled_data() {
        QTest::addColumn<bool>("unlock");
        QTest::newRow("locked") << false;
        QTest::newRow("--unlock") << true;
    }
    void aLockedProfileOfOneBoardKeepsSettingsDisabled() {
        QFETCH(bool, unlock);
        StationRig rig(false, false, 1);
        StationProfile profile;
        profile.options.package = rig.job.packagePath;
        profile.options.ports = {rig.targets[0].port};
        profile.options.logDir = rig.dir.path().toStdString();
        profile.locked = true;
        const std::string path = rig.dir.filePath("one.station").toStdString();
        std::string problem;
        QVERIFY2(SaveStationProfile(path, profile, &problem), problem.c_str());
        bool ended = false;
        // Starts as the opposite of the expected value, so the comparison at the end fails if the
        // poll never got to read the button. With unlock false it starts true and must become
        // false.
        bool settings = !unlock;
        WhileRunning([&] {
            CQX_Vantorix001Dlg* window = OpenWindow<CQX_Vantorix001Dlg>();
            if (window == nullptr || !window->StartButton()->isEnabled() ||
                !window->InfoBox()->toPlainText().contains(QStringLiteral("升级成功完成!"))) {
                return false;
            }
            ended = true;
            // Read before OnExit, while the window is still open, and after the run, when an
            // unlocked window offers its settings.
            settings = window->SettingsButton()->isEnabled();
            window->OnExit();
            return true;
        });
        std::vector<std::string> arguments = {"--station", path, "--start"};
        if (unlock) {
            arguments.push_back("--unlock");
        }
        QCOMPARE(RunCommandLineUpgrade(Parsed(arguments)), 0);
        QVERIFY(ended);
        QCOMPARE(settings, unlock);
        QCOMPARE(rig.Logs().size(), 1);
    }

    // One target with --report: a row for each run that ended, with the command line's
    // columns, naming the window's run log; --jobs changes nothing.
    void oneTargetWithReportRecordsEachRun() {
        StationRig rig(false, false, 1);
        const std::string record = rig.dir.filePath("line.csv").toStdString();
        const std::vector<std::string> arguments = {rig.job.packagePath,
                                                    "--port",
                                                    rig.targets[0].port,
                                                    "--start",
                                                    "--jobs",
                                                    "3",
                                                    "--report",
                                                    record,
                                                    "--log-dir",
                                                    rig.dir.path().toStdString()};
        // Counts the finished runs. The box keeps its text from one run to the next, so a new end
        // shows as more success lines than runs. At 0 the first line ends the wait and makes it 1;
        // the old line alone then gives 1 <= 1 and waits, until the second line makes it 2.
        int runs = 0;
        WhileRunning([&runs, &rig] {
            CQX_Vantorix001Dlg* window = OpenWindow<CQX_Vantorix001Dlg>();
            const QString success = QStringLiteral("升级成功完成!");
            if (window == nullptr || !window->StartButton()->isEnabled() ||
                window->InfoBox()->toPlainText().count(success) <= runs) {
                return false;
            }
            if (++runs < 2) {
                rig.boards[0]->Reset();  // the board takes a package again
                window->OnStart();       // a second run, a second row
                // False keeps the timer going, so the same poll also waits for the second run.
                return false;
            }
            window->OnExit();
            return true;
        });
        QCOMPARE(RunCommandLineUpgrade(Parsed(arguments)), 0);
        QCOMPARE(runs, 2);
        QVERIFY(boxes_.empty());
        const QStringList logs = rig.Logs();
        // Both runs go to the one log of the window, and both rows of the record name it.
        QCOMPARE(logs.size(), 1);
        const QStringList records = StationRig::Records(record);
        QCOMPARE(records.size(), 3);  // the header and a row per run
        QCOMPARE(records[0].split(QLatin1Char(',')).size(), 18);
        const QString label = QString::fromStdString(rig.targets[0].label);
        // The label and the file name are escaped because characters such as dots would otherwise
        // act as pattern syntax. Both are filled in by one arg call, so a percent sign in the
        // label cannot be taken for the second placeholder. The anchors make the pattern cover the
        // whole row.
        const QRegularExpression row(
            QStringLiteral(
                "^[^,]+,[^,]+,%1,fw\\.pkg,[0-9a-f]{64},.*,succeeded,,[^,]*%2,unsigned,,$")
                .arg(QRegularExpression::escape(label),
                     QRegularExpression::escape(QFileInfo(logs[0]).fileName())));
        QCOMPARE(records.filter(row).size(), 2);
    }

    // SIGTERM during the one board's run: the window closes through the run's failure
    // ending, and the run log is complete; the stopped run has its record row. (Last: the
    // signal stays noted for the process.)
    void aSignalClosesTheUpgradeWindowThroughTheFailureEnding() {
        StationRig rig(false, true, 1);
        const std::string record = rig.dir.filePath("line.csv").toStdString();
        const std::vector<std::string> arguments = {
            rig.job.packagePath, "--port",    rig.targets[0].port,
            "--start",           "--log-dir", rig.dir.path().toStdString(),
            "--report",          record};
        bool raised = false;
        WhileRunning([&] {
            // Waits until the run has arrived at the rig's gate, so that the signal comes in the
            // middle of the run and not before it.
            if (rig.gate.Arrived() == 0) {
                return false;
            }
            raised = true;
            // By default SIGTERM ends the process, so this depends on the program having its own
            // handling in place by the time the run has begun. Returning true afterwards makes
            // sure it is raised just once.
            std::raise(SIGTERM);
            return true;
        });
        // A run stopped by the signal still gives exit code 0; the failure is told in the log and
        // in the record.
        QCOMPARE(RunCommandLineUpgrade(Parsed(arguments)), 0);
        QVERIFY(raised);
        QVERIFY(OpenWindow<CQX_Vantorix001Dlg>() == nullptr);
        const QStringList logs = rig.Logs();
        QCOMPARE(logs.size(), 1);
        const QString log = rig.Log(logs[0]);
        QVERIFY2(log.contains(QStringLiteral("升级失败!")), qPrintable(log));
        // The text is trimmed first, as a line break after the closing line would defeat endsWith.
        QVERIFY2(log.trimmed().endsWith(QString::fromUtf8(kLogEndLine)), qPrintable(log));
        const QStringList records = StationRig::Records(record);
        // The header and one row, so the stopped run is recorded once and not left out.
        QCOMPARE(records.size(), 2);
        QVERIFY2(!records[1].contains(QStringLiteral(",succeeded,")), qPrintable(records[1]));
    }
};

QTEST_MAIN(CommandLineRunTest)
#include "command_line_run_test.moc"
