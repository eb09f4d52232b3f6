// The GUI program from start to end, in-process and offscreen: the run log's first and
// last lines, the wizard, the main window and a whole upgrade against a simulated board.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <filesystem>
#include <functional>

#include "app.h"
#include "core/app_info.h"
#include "core/file_path.h"
#include "core/run_log.h"
#include "core/sleeper.h"
#include "log_folder.h"
#include "package/package_builder.h"
#include "session/window_texts.h"
#include "sim/master_board.h"
#include "support/log_reader.h"
#include "ui/window/station_window.h"
#include "ui/window/upgrade_dialog.h"
#include "wizard_fixture.h"

using namespace qxv;
using namespace qxv::qt;
using namespace qxv::test;

namespace {

// Pauses take no time; waits for input from the board still block until bytes come.
class NoPauseSleeper final : public Sleeper {
  public:
    void SleepMs(int) override {}
    int WaitLimitMs(int ms) override { return ms; }
};

// Runs the program in a temporary working directory, where its log goes.
class ProgramRun {
  public:
    // The working directory belongs to the whole process, so two of these objects must not
    // overlap. The old one is remembered before the body enters the new one.
    ProgramRun() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.path());
    }
    // This body runs before the member dir is destroyed, so the process has left the directory by
    // the time it is removed.
    ~ProgramRun() { std::filesystem::current_path(previous_); }

    // Runs the program while script is called on the GUI thread every few milliseconds
    // until it returns true; it plays the operator in whatever window is open.
    void Run(std::function<bool()> script) {
        QTimer operatorTimer;
        // A click or a Settle in the script may run events and let the timer fire again while the
        // script is still on the stack. Such ticks are dropped, so a script never runs inside
        // itself.
        bool busy = false;
        bool done = false;
        QElapsedTimer guard;
        guard.start();
        QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
            if (busy || done) {
                return;
            }
            busy = true;
            done = script();
            // Looked at only after a script call that returned false, so a script that finishes
            // late still counts as done.
            if (!done && guard.elapsed() > kGiveUpMs) {
                // A stuck run must end the test, not hang it: close whatever is open.
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    // Only visible dialogs are rejected.
                    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
                        dialog->reject();
                    }
                }
                gaveUp = true;
                done = true;
            }
            busy = false;
        });
        operatorTimer.start(5);
        CQX_Vantorix001App app;
        // The windows live inside this call. The timer fires from the event loops that run in it,
        // which is how the script gets its turns.
        returned = app.InitInstance();
        operatorTimer.stop();
    }

    // The log files the run left, and the lines of the only one, without stamps.
    std::vector<std::string> LogFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            // Logs of single boards begin with the same prefix and are counted too. The check for
            // a regular file matters to logThatCannotBeCreated, which puts directories under such
            // names.
            if (name.rfind("QX_Vantorix_Log", 0) == 0 && entry.is_regular_file()) {
                files.push_back(entry.path().string());
            }
        }
        return files;
    }
    std::vector<std::string> LogLines() const {
        const std::vector<std::string> files = LogFiles();
        std::vector<std::string> lines;
        // With no log or with several the result stays empty, so callers check for lines before
        // they look at the first or last one.
        if (files.size() == 1) {
            for (const std::string& line : ReadRunLog(files[0]).lines) {
                lines.push_back(WithoutStamp(line));
            }
        }
        return lines;
    }

    TempDir dir;
    // Starts as true, so a test that expects false also proves that InitInstance came back with
    // it.
    bool returned = true;
    bool gaveUp = false;

  private:
    static constexpr qint64 kGiveUpMs = 120000;
    std::filesystem::path previous_;
};

// Returns the first visible top-level window of type T, or null. Hidden ones are passed over
// because a window that was closed may still exist as an object. Scripts take null as "not yet"
// and try again on the next tick.
template <typename T>
T* OpenWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = dynamic_cast<T*>(w); found != nullptr && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// Compares only the start of each line, so "打开串口:" finds the line whatever port name follows. The
// search begins at from, which lets a caller find a second occurrence by passing the first index
// plus one; -1 means none was found.
int IndexOf(const std::vector<std::string>& lines, const std::string& start, int from = 0) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i) {
        if (lines[i].rfind(start, 0) == 0) {
            return i;
        }
    }
    return -1;
}

// A button pressed, and what it started settled.
void Press(QPushButton* button) {
    // Qt ignores click() on a disabled button, so a press that was not allowed shows up only as a
    // page that did not change.
    button->click();
    Settle();
}

// The open wizard from its welcome page on to the serial page, the package chosen with
// Browse, the ports the system lists given by ports.
void OnToTheSerialPage(CQX_Vantorix_Wizard_Sheet* sheet, const std::string& package,
                       std::vector<std::string> ports) {
    // The chooser and the lister are set before the first press, so Browse gets its answer without
    // a file dialog to wait for, and the serial page finds its ports when the walk reaches it.
    sheet->PackagePage().SetFileChooser([package](QWidget*) { return std::optional(package); });
    sheet->SerialPage().SetPortLister([ports] { return ports; });
    Press(sheet->NextButton());
    // The package has to be chosen here, on the page the first Next led to. The two presses that
    // follow leave the package page and then the link type page, whose choice is left as it
    // stands.
    Press(sheet->PackagePage().BrowseButton());
    Press(sheet->NextButton());
    Press(sheet->NextButton());
}

// The wizard on two boards: the package, the serial link, the listed port (the one the
// lister gives) ticked and the typed one added, then Finish.
enum class WizardStep { kNotOpen, kFailed, kFinished };

// Does the whole walk in one call. kNotOpen means nothing was touched, so the caller may simply
// call again on its next tick. kFailed comes after pages were already walked, so the same call
// cannot be repeated from the start.
WizardStep TickTwoPortsAndFinish(const std::string& package, const QString& listed,
                                 const QString& typed) {
    auto* sheet = OpenWindow<CQX_Vantorix_Wizard_Sheet>();
    if (sheet == nullptr) {
        return WizardStep::kNotOpen;
    }
    OnToTheSerialPage(sheet, package, {listed.toStdString()});
    CQX_Com_Config& page = sheet->SerialPage();
    QListWidget* checks = page.PortChecks();
    // The list shows the bare file name, not the path: a link at <dir>/board-a appears as
    // "board-a". One entry is expected because the lister was given one port.
    if (checks->count() != 1 || checks->item(0)->text() != QFileInfo(listed).fileName()) {
        return WizardStep::kFailed;
    }
    checks->item(0)->setCheckState(Qt::Checked);
    // The typed port joins the ticked one only through the Add button; the edit text alone would
    // not make a second target.
    page.PortList()->setEditText(typed);
    Press(page.AddPortButton());
    page.grab().save(QStringLiteral(QXV_SCREENSHOT_DIR "/app_serial_page_two_ports.png"));
    Press(sheet->NextButton());
    // If Next was refused, for instance because a port was missing, the sheet is still on an
    // earlier page, and Finish is not pressed.
    if (sheet->GetActiveIndex() != kPageSummary) {
        return WizardStep::kFailed;
    }
    Press(sheet->FinishButton());
    return WizardStep::kFinished;
}

// A master package and two simulated master boards on links in dir (those that started):
// the one the port lister gives and the one the operator types.
struct TwoBoardsRig {
    // Declare the rig after the directory's owner: the links lie in that directory, and the boards
    // are then destroyed before it is removed.
    explicit TwoBoardsRig(const TempDir& dir)
        : package(dir.File("KA842.pkg")),
          listed(QString::fromStdString(dir.File("board-a"))),
          typed(QString::fromStdString(dir.File("board-b"))) {
        // The package holds one module, "app", so a board that was upgraded has exactly one module
        // in its record.
        WriteFile(package,
                  BuildMasterPackage("KA842", 115200, std::vector<uint8_t>(2500, 0x3C),
                                     {{"app", 0x1000, std::vector<uint8_t>(20000, 0x5A)}}));
        for (const char* link : {"board-a", "board-b"}) {
            MasterBoardOptions options;
            options.linkPath = dir.File(link);
            options.startRepeatMs = 50;
            auto board = std::make_unique<MasterBoard>(options);
            // A board that did not start is left out instead of reported, since a constructor
            // cannot end the test. The tests compare the number of boards with 2 before they run
            // the program.
            if (board->Start()) {
                boards.push_back(std::move(board));
            }
        }
    }

    std::string package;
    QString listed;
    QString typed;
    std::vector<std::unique_ptr<MasterBoard>> boards;
};

}  // namespace

// QtTest calls the private slots in the order of their declaration, and a slot whose name ends in
// _data supplies the rows for the slot it is named after. The sleeper is a member, so it outlives
// each test that uses it.
class AppRunTest : public QObject {
    Q_OBJECT
    NoPauseSleeper sleeper_;

  private slots:
    // Installed once for all tests, and taken out again in cleanupTestCase before the member it
    // points to is destroyed.
    void initTestCase() { SetSleeper(&sleeper_); }
    void cleanupTestCase() { SetSleeper(nullptr); }

    void cancelledWizard_data();
    void cancelledWizard();
    void logThatCannotBeCreated();
    void wholeRunOverSerial();
    void wayBackToTheWizardAfterAFailedRun();
    void severalPortsTickedOpenTheStation();
    void userLogFolder_data();
    void userLogFolder();
    // Last: the signal stays noted for the process.
    void signalClosesTheWizardsStation();
};

void AppRunTest::cancelledWizard_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("package");
    QTest::newRow("on the welcome page") << "" << false;
    // The steps are one letter for each press: N is Next, any other letter is Browse. "NP" goes
    // from the welcome page to the package page and chooses the file there.
    QTest::newRow("after a package was accepted") << "NP" << true;
}

// Cancel must end the program without a main window or a message box, with InitInstance returning
// false and the log closed properly. What the log holds between its first and last line depends on
// how far the operator got.
void AppRunTest::cancelledWizard() {
    QFETCH(QString, steps);
    QFETCH(bool, package);
    MessageRecorder boxes;
    ProgramRun run;
    const std::string path = WritePackage(run.dir, "fw.pkg", 2);
    bool windowSeen = false;
    run.Run([&] {
        windowSeen = windowSeen || OpenWindow<CQX_Vantorix001Dlg>() != nullptr;
        auto* sheet = OpenWindow<CQX_Vantorix_Wizard_Sheet>();
        if (sheet == nullptr) {
            return false;
        }
        // Set even when the steps never reach Browse, as in the row that cancels on the welcome
        // page. The lambda refers to path, which outlives the run.
        sheet->PackagePage().SetFileChooser([&](QWidget*) { return std::optional(path); });
        for (QChar c : steps) {
            if (c == 'N') {
                sheet->NextButton()->click();
            } else {
                sheet->PackagePage().BrowseButton()->click();
            }
            Settle();
        }
        sheet->CancelButton()->click();
        return true;
    });
    QVERIFY(!run.gaveUp);
    QVERIFY(!run.returned);
    QVERIFY(!windowSeen);
    QVERIFY(boxes.boxes.empty());
    QVERIFY(!RunLog::Instance().IsOpen());

    const std::vector<std::string> lines = run.LogLines();
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.front(), std::string(kLogStartLine));
    QCOMPARE(lines.back(), std::string(kLogEndLine));
    if (!package) {
        // Nothing was chosen, so the log has its start line and its end line and nothing between
        // them.
        QCOMPARE(lines.size(), size_t(2));
    } else {
        // The line about the accepted package stands directly before the end line, at index size -
        // 2, so nothing was logged after it by the cancel.
        QVERIFY(IndexOf(lines, "升级包文件内容检查通过!") == static_cast<int>(lines.size()) - 2);
    }
    // Index 0 exists here: LogLines returned at least two lines, which it does only when there is
    // exactly one log file.
    const std::string name = std::filesystem::path(run.LogFiles()[0]).filename().string();
    QVERIFY2(QRegularExpression(QStringLiteral("^QX_Vantorix_Log\\d{14}\\.txt$"))
                 .match(QString::fromStdString(name))
                 .hasMatch(),
             name.c_str());
}

void AppRunTest::logThatCannotBeCreated() {
    MessageRecorder boxes;
    ProgramRun run;
    // Directories in the way of every name the next seconds can give.
    const auto now = std::chrono::system_clock::now();
    // A log name contains the time to the second, so 30 directories take the names from now to 29
    // seconds ahead. A file cannot be created where a directory has the same name.
    for (int s = 0; s < 30; ++s) {
        std::filesystem::create_directory(run.dir.path() /
                                          RunLogFileName(now + std::chrono::seconds(s)));
    }
    bool wizardSeen = false;
    run.Run([&] {
        auto* sheet = OpenWindow<CQX_Vantorix_Wizard_Sheet>();
        if (sheet == nullptr) {
            return false;
        }
        wizardSeen = true;
        sheet->CancelButton()->click();
        return true;
    });
    QVERIFY(!run.gaveUp);
    QVERIFY(wizardSeen);
    // The failure is told once, and the program still goes on to the wizard.
    QCOMPARE(boxes.boxes.size(), size_t(1));
    // Only the beginning is compared, because the time in the file name is not known beforehand.
    QVERIFY2(boxes.boxes[0].text.find("无法创建运行日志文件 QX_Vantorix_Log") == 0,
             boxes.boxes[0].text.c_str());
    // The blocking directories do not count, as LogFiles takes regular files only.
    QVERIFY(run.LogFiles().empty());
}

void AppRunTest::wholeRunOverSerial() {
    MessageRecorder boxes;
    ProgramRun run;

    // The package as an operator makes it, with the command line tool.
    const std::string daemon = run.dir.File("daemon.bin");
    const std::string app = run.dir.File("app.bin");
    const std::string data = run.dir.File("data.bin");
    WriteFile(daemon, std::vector<uint8_t>(2500, 0x3C));
    WriteFile(app, std::vector<uint8_t>(40000, 0x5A));
    WriteFile(data, std::vector<uint8_t>(9000, 0xA5));
    const std::string package = run.dir.File("KA842_v2.pkg");
    QProcess pack;
    // Runs the real tool as a separate process, so the test also covers that its output is
    // accepted by the wizard. Each --module value joins a name, a number and a path with colons,
    // such as app:0x1000:<path>.
    pack.start(
        QStringLiteral(QXV_CLI_PATH),
        {"pack", "--product", "KA842", "--comm-baud", "115200", "--daemon",
         QString::fromStdString(daemon), "--module", QString::fromStdString("app:0x1000:" + app),
         "--module", QString::fromStdString("data:0x2000:" + data), "-o",
         QString::fromStdString(package)});
    QVERIFY(pack.waitForFinished(60000));
    QVERIFY2(pack.exitCode() == 0, pack.readAllStandardError().constData());

    MasterBoardOptions options;
    // The link is the path the operator types as the port, so the program reaches the simulated
    // board the way it would a device.
    options.linkPath = run.dir.File("board-link");
    MasterBoard board(options);
    QVERIFY(board.Start());

    // The script keeps its place in stage and returns after each step, because the windows and the
    // upgrade only move on while the event loop runs between two calls.
    enum class Stage { Wizard, Window, Running, Done } stage = Stage::Wizard;
    QString information;
    bool summaryReached = false;
    run.Run([&] {
        if (stage == Stage::Wizard) {
            auto* sheet = OpenWindow<CQX_Vantorix_Wizard_Sheet>();
            if (sheet == nullptr) {
                return false;
            }
            OnToTheSerialPage(sheet, package, {});
            sheet->SerialPage().PortList()->setEditText(QString::fromStdString(options.linkPath));
            Settle();
            Press(sheet->NextButton());
            // Recorded here and checked after the run: QVERIFY leaves its function with a plain
            // return, which a lambda that returns bool cannot do.
            summaryReached = sheet->GetActiveIndex() == kPageSummary;
            Press(sheet->FinishButton());
            stage = Stage::Window;
            return false;
        }
        auto* window = OpenWindow<CQX_Vantorix001Dlg>();
        if (window == nullptr) {
            return false;
        }
        if (stage == Stage::Window) {
            window->StartButton()->click();
            stage = Stage::Running;
            return false;
        }
        information = window->InfoBox()->toPlainText();
        // Either verdict ends the wait, so a failed upgrade does not run into the time limit and
        // the check below can print the box's text.
        const bool ended = information.contains(QStringLiteral("升级成功完成!")) ||
                           information.contains(QStringLiteral("升级失败!"));
        // The verdict text can be there before the window is ready again, so the script also waits
        // for Start to be enabled before it leaves.
        if (!ended || !window->StartButton()->isEnabled()) {
            return false;
        }
        window->grab().save(QStringLiteral(QXV_SCREENSHOT_DIR "/app_main_window_after_run.png"));
        window->ExitButton()->click();
        stage = Stage::Done;
        return true;
    });
    QVERIFY(!run.gaveUp);
    QVERIFY(summaryReached);
    QCOMPARE(int(stage), int(Stage::Done));
    QVERIFY2(information.contains(QStringLiteral("升级成功完成!")), qPrintable(information));
    QVERIFY(boxes.boxes.empty());
    // The package was packed with two modules, app and data.
    QCOMPARE(board.Record().modules.size(), size_t(2));

    // The log: start, validation, configuration, the engine's lines, end, in that order.
    const std::vector<std::string> lines = run.LogLines();
    QVERIFY(!lines.empty());
    QCOMPARE(lines.front(), std::string(kLogStartLine));
    QCOMPARE(lines.back(), std::string(kLogEndLine));
    const int checked = IndexOf(lines, "升级包文件内容检查通过!");
    // The line feed is part of the logged text. ReadRunLog cuts only at CR LF, so it is still at
    // the end of the line here.
    const int configStart = IndexOf(lines, "配置信息开始\n");
    const int configEnd = IndexOf(lines, "配置信息结束\n");
    const int portOpened = IndexOf(lines, "打开串口:");
    const int verdict = IndexOf(lines, "升级成功完成!");
    QVERIFY(checked > 0);
    QVERIFY(configStart > checked);
    QVERIFY(IndexOf(lines, "本地串口:\t" + options.linkPath, configStart) < configEnd);
    QVERIFY(configEnd > configStart);
    QVERIFY(portOpened > configEnd);
    QVERIFY(verdict > portOpened);
    // The verdict is the last thing the engine logs; only the end line follows it.
    QCOMPARE(verdict, static_cast<int>(lines.size()) - 2);
}

// An operator who mistyped the port corrects it without leaving the program: the run
// fails and says why under the bar, Settings reopens the wizard with the choices made,
// a new port goes into the next run, which succeeds after a separator line; a second
// Settings left by Cancel keeps the settings. The run log holds one configuration block
// per Finish.
void AppRunTest::wayBackToTheWizardAfterAFailedRun() {
    MessageRecorder boxes;
    ProgramRun run;
    const std::string package = run.dir.File("KA842.pkg");
    WriteFile(package, BuildMasterPackage("KA842", 115200, std::vector<uint8_t>(2500, 0x3C),
                                          {{"app", 0x1000, std::vector<uint8_t>(20000, 0x5A)}}));
    MasterBoardOptions options;
    options.linkPath = run.dir.File("board-link");
    options.startRepeatMs = 50;
    MasterBoard board(options);
    QVERIFY(board.Start());
    // Nothing is ever created under this name, so opening it must fail.
    const std::string wrongPort = run.dir.File("no-such-port");

    enum class Stage {
        FirstWizard,
        FirstRun,
        FirstEnd,
        Reopened,
        SecondRun,
        SecondEnd,
        Cancelled,
        Done
    } stage = Stage::FirstWizard;
    auto press = [](QPushButton* b) {
        b->click();
        Settle();
    };
    QString firstLine, failedTitle, failedText, reopenedPath, reopenedPort, succeededTitle;
    QString information;
    int reopenedPage = -1;
    bool settingsOfferedBefore = false, settingsBlockedWhileRunning = false;
    bool barRed = false;
    std::string portAfterCancel;
    run.Run([&] {
        // Both are looked up on every tick, because a reopened wizard stands in front of a main
        // window that may still be visible. Several stages need to know that one is there and the
        // other is gone.
        auto* sheet = OpenWindow<CQX_Vantorix_Wizard_Sheet>();
        auto* window = OpenWindow<CQX_Vantorix001Dlg>();
        switch (stage) {
            case Stage::FirstWizard:
                if (sheet == nullptr) {
                    return false;
                }
                OnToTheSerialPage(sheet, package, {});
                sheet->SerialPage().PortList()->setEditText(QString::fromStdString(wrongPort));
                Settle();
                press(sheet->NextButton());
                press(sheet->FinishButton());
                stage = Stage::FirstRun;
                return false;
            case Stage::FirstRun:
                if (window == nullptr || sheet != nullptr) {
                    return false;
                }
                // Read before Start is pressed, so the path of the log must be shown as soon as
                // the window opens.
                firstLine = window->InfoBox()->toPlainText().section(QLatin1Char('\n'), 0, 0);
                settingsOfferedBefore = window->SettingsButton()->isEnabled();
                window->StartButton()->click();
                // Looked at in the same call as the click, with no event loop between them: the
                // button must be disabled at once, not at some later refresh.
                settingsBlockedWhileRunning = !window->SettingsButton()->isEnabled();
                stage = Stage::FirstEnd;
                return false;
            case Stage::FirstEnd:
                // Waits for the verdict and for Settings to be offered again, since the next step
                // presses that button.
                if (window->VerdictTitle()->text().isEmpty() ||
                    !window->SettingsButton()->isEnabled()) {
                    return false;
                }
                failedTitle = window->VerdictTitle()->text();
                failedText = window->VerdictText()->text();
                barRed = window->Progress()->Message(kPbmGetBarColor) == intptr_t(kBarRed);
                window->grab().save(
                    QStringLiteral(QXV_SCREENSHOT_DIR "/app_main_window_failed.png"));
                // The wizard runs modally from the click: press it once this call is over.
                QTimer::singleShot(0, window->SettingsButton(), &QPushButton::click);
                stage = Stage::Reopened;
                return false;
            case Stage::Reopened:
                if (sheet == nullptr) {
                    return false;
                }
                Settle();
                // The reopened wizard starts on the package page rather than the welcome page, so
                // two presses of Next reach the serial page instead of three.
                reopenedPage = sheet->GetActiveIndex();
                reopenedPath = sheet->PackagePage()
                                   .findChild<QLineEdit*>(QStringLiteral("packagePathEdit"))
                                   ->text();
                press(sheet->NextButton());  // the link type, COM as chosen
                press(sheet->NextButton());
                // Taken before the text is replaced, to show that the earlier choice, though it
                // was wrong, was kept.
                reopenedPort = sheet->SerialPage().PortList()->currentText();
                sheet->SerialPage().PortList()->setEditText(
                    QString::fromStdString(options.linkPath));
                Settle();
                press(sheet->NextButton());
                press(sheet->FinishButton());
                stage = Stage::SecondRun;
                return false;
            case Stage::SecondRun:
                if (sheet != nullptr || window == nullptr) {
                    return false;
                }
                window->StartButton()->click();
                stage = Stage::SecondEnd;
                return false;
            case Stage::SecondEnd:
                // Start disables Settings immediately, as the first run recorded, so a title left
                // from that run cannot be taken for the verdict of this one while Settings is
                // still disabled.
                if (window->VerdictTitle()->text().isEmpty() ||
                    !window->SettingsButton()->isEnabled()) {
                    return false;
                }
                succeededTitle = window->VerdictTitle()->text();
                information = window->InfoBox()->toPlainText();
                window->grab().save(
                    QStringLiteral(QXV_SCREENSHOT_DIR "/app_main_window_after_way_back.png"));
                QTimer::singleShot(0, window->SettingsButton(), &QPushButton::click);
                stage = Stage::Cancelled;
                return false;
            case Stage::Cancelled:
                if (sheet == nullptr) {
                    return false;
                }
                Settle();
                press(sheet->NextButton());
                press(sheet->NextButton());
                // A port that must not survive the Cancel below; the settings are compared with
                // the port of the second run.
                sheet->SerialPage().PortList()->setEditText(QStringLiteral("/dev/elsewhere"));
                Settle();
                press(sheet->CancelButton());
                stage = Stage::Done;
                return false;
            case Stage::Done:
                // One more tick is needed after Cancel, so that the wizard has closed before the
                // settings are read from the window.
                if (sheet != nullptr || window == nullptr) {
                    return false;
                }
                portAfterCancel = window->Settings().comPort;
                window->ExitButton()->click();
                return true;
        }
        return false;
    });
    QVERIFY(!run.gaveUp);
    QVERIFY(boxes.boxes.empty());

    const std::vector<std::string> files = run.LogFiles();
    QCOMPARE(files.size(), size_t(1));
    QCOMPARE(firstLine.toStdString(), "运行日志: " + AbsolutePath(files[0]));
    QVERIFY(settingsOfferedBefore);
    QVERIFY(settingsBlockedWhileRunning);
    QCOMPARE(failedTitle, QStringLiteral("升级失败 (打开串口)"));
    QVERIFY2(failedText.contains(QString::fromStdString("串口 " + wrongPort + " 未能打开")),
             qPrintable(failedText));
    QVERIFY(failedText.contains(QStringLiteral("设置…")));
    QVERIFY(barRed);
    QCOMPARE(reopenedPage, int(kPagePackage));
    QCOMPARE(reopenedPath.toStdString(), package);
    QCOMPARE(reopenedPort.toStdString(), wrongPort);
    QVERIFY2(succeededTitle.startsWith(QStringLiteral("升级成功, 用时 ")),
             qPrintable(succeededTitle));
    QCOMPARE(portAfterCancel, options.linkPath);
    // One module, not two: the first run never reached the board, so the record comes from the
    // second run alone.
    QCOMPARE(board.Record().modules.size(), size_t(1));

    // The second run starts after a separator line, below the first run's lines.
    const QStringList shown = information.split(QLatin1Char('\n'));
    // An index above 1 means that at least two lines of the first run are still shown above the
    // separator. The text is then cut there, the failure looked for in the upper part and the
    // success in the lower.
    const qsizetype separator = shown.indexOf(QString::fromUtf8(kRunSeparatorLine));
    QVERIFY2(separator > 1, qPrintable(information));
    QVERIFY(shown.mid(0, separator).join('\n').contains(QStringLiteral("失败, 请重新选择串口")));
    QVERIFY(shown.mid(separator).join('\n').contains(QStringLiteral("升级成功完成!")));

    // A configuration block per Finish, each followed by its own run; Cancel wrote none.
    const std::vector<std::string> lines = run.LogLines();
    const int firstBlock = IndexOf(lines, "配置信息开始\n");
    const int secondBlock = IndexOf(lines, "配置信息开始\n", firstBlock + 1);
    QVERIFY(firstBlock > 0);
    QVERIFY(secondBlock > firstBlock);
    // Searching on from the second block must find nothing, since the wizard was finished twice
    // and then cancelled.
    QCOMPARE(IndexOf(lines, "配置信息开始\n", secondBlock + 1), -1);
    QVERIFY(IndexOf(lines, "本地串口:\t" + wrongPort, firstBlock) < secondBlock);
    const int failed = IndexOf(lines, "打开串口:" + wrongPort, firstBlock);
    // The failed opening lies between the two blocks, so it belongs to the first configuration.
    QVERIFY(failed > firstBlock && failed < secondBlock);
    QVERIFY(IndexOf(lines, "本地串口:\t" + options.linkPath, secondBlock) > secondBlock);
    // Starting at the second block ties the success to the corrected port.
    QVERIFY(IndexOf(lines, "升级成功完成!", secondBlock) > secondBlock);
    QCOMPARE(lines.back(), std::string(kLogEndLine));
}

// Two boards ticked on the serial page (one listed by the system, one typed and added):
// Finish opens the station window with a row each; both are upgraded, each with its own
// run log beside the program's, and the record holds a row each.
void AppRunTest::severalPortsTickedOpenTheStation() {
    MessageRecorder boxes;
    ProgramRun run;
    const TwoBoardsRig rig(run.dir);
    QCOMPARE(rig.boards.size(), size_t(2));
    const std::string& package = rig.package;
    const QString& listed = rig.listed;
    const QString& typed = rig.typed;

    enum class Stage { Wizard, Station, Running, Done } stage = Stage::Wizard;
    bool listedShown = false;
    int rows = 0;
    std::vector<BoardRow::State> states;
    run.Run([&] {
        if (stage == Stage::Wizard) {
            // The walk through the wizard happens in one tick. Until the sheet is open the helper
            // answers kNotOpen, and the stage stays as it is.
            switch (TickTwoPortsAndFinish(package, listed, typed)) {
                case WizardStep::kNotOpen:
                    return false;
                case WizardStep::kFailed:
                    return true;
                case WizardStep::kFinished:
                    listedShown = true;
                    stage = Stage::Station;
                    return false;
            }
        }
        auto* window = OpenWindow<StationWindow>();
        if (window == nullptr) {
            return false;
        }
        if (stage == Stage::Station) {
            // Counted before Start, so the rows must come from the wizard's choices and not from
            // the upgrade.
            rows = window->Model()->rowCount();
            window->StartButton()->click();
            stage = Stage::Running;
            return false;
        }
        // Both are required: the control has stopped, and the window has noticed and enabled Start
        // again.
        if (window->Control().Running() || !window->StartButton()->isEnabled()) {
            return false;
        }
        // An explicit tick before the rows are read, so that the states do not depend on when the
        // window last ticked.
        window->Tick();
        states.clear();
        for (const StationTableRow& row : window->Control().Table().RowsNow()) {
            states.push_back(row.state);
        }
        window->ExitButton()->click();
        stage = Stage::Done;
        return true;
    });
    QVERIFY(!run.gaveUp);
    QVERIFY(listedShown);
    QCOMPARE(int(stage), int(Stage::Done));
    QVERIFY(boxes.boxes.empty());
    QCOMPARE(rows, 2);
    QCOMPARE(states, std::vector<BoardRow::State>(2, BoardRow::State::kSucceeded));
    for (const auto& board : rig.boards) {
        // Each board has to have received the one module; two rows marked as succeeded would not
        // show that both boards were really written.
        QCOMPARE(board->Record().modules.size(), size_t(1));
    }
    // The program's run log and one of each board.
    QCOMPARE(run.LogFiles().size(), size_t(3));
    const QStringList records =
        QDir(QString::fromStdString(run.dir.path()))
            .entryList({QStringLiteral("QX_Vantorix_Record*.csv")}, QDir::Files);
    QCOMPARE(records.size(), 1);
    QFile record(QDir(QString::fromStdString(run.dir.path())).filePath(records.front()));
    QVERIFY(record.open(QIODevice::ReadOnly));
    // Without SkipEmptyParts a final line feed would add an empty fourth piece.
    const QStringList lines = QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);  // the header and a row each
}

void AppRunTest::userLogFolder_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("folder");
    QTest::newRow("state folder") << "/var/lib/u"
                                  << "/home/u"
                                  << "/var/lib/u/qx-vantorix";
    QTest::newRow("no state folder") << ""
                                     << "/home/u"
                                     << "/home/u/.local/state/qx-vantorix";
    // A relative state folder is ignored and the one below the home folder is used, so the result
    // does not depend on the working directory.
    QTest::newRow("relative state folder") << "state"
                                           << "/home/u"
                                           << "/home/u/.local/state/qx-vantorix";
    // With neither folder the answer is empty, which EnterFolder refuses further down.
    QTest::newRow("no home") << ""
                             << ""
                             << "";
}

// The desktop entry's folder, made where missing and entered.
void AppRunTest::userLogFolder() {
    QFETCH(QString, state);
    QFETCH(QString, home);
    QFETCH(QString, folder);
    const std::string stateText = state.toStdString();
    const std::string homeText = home.toStdString();
    // An empty state is passed as null, like a variable that is not set, while an empty home is
    // passed as an empty string.
    QCOMPARE(UserLogFolder(state.isEmpty() ? nullptr : stateText.c_str(), homeText.c_str()),
             folder.toStdString());

    TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The home is a fresh empty directory, so EnterFolder has to make every level of
    // .local/state/qx-vantorix below it.
    const std::string made = UserLogFolder(nullptr, dir.path().string().c_str());
    QVERIFY(EnterFolder(made));
    const std::filesystem::path entered = std::filesystem::current_path();
    // Goes back before the comparison, so that a failed check does not leave the later tests in a
    // directory that is about to be removed.
    std::filesystem::current_path(previous);
    QCOMPARE(entered, std::filesystem::path(made));
    QVERIFY(!EnterFolder(""));
    // A refused folder must leave the working directory as it was.
    QCOMPARE(std::filesystem::current_path(), previous);
}

// Supplies main(). The moc file included below it carries the meta-object code of the Q_OBJECT
// class, which has to be included here because the class is declared in a .cpp file.
QTEST_MAIN(AppRunTest)
#include "app_run_test.moc"

// SIGTERM while the station the wizard opened shows: the window closes as its close box
// would, the program ends with the run log's last line (without the station's handling
// the signal would end the test program).
void AppRunTest::signalClosesTheWizardsStation() {
    MessageRecorder boxes;
    ProgramRun run;
    const TwoBoardsRig rig(run.dir);
    QCOMPARE(rig.boards.size(), size_t(2));

    // The two flags split the script into three phases: work through the wizard until it is
    // finished, raise the signal once the station is visible, then wait for the station to go.
    bool finished = false;
    bool raised = false;
    run.Run([&] {
        if (!finished) {
            const WizardStep step = TickTwoPortsAndFinish(rig.package, rig.listed, rig.typed);
            finished = step == WizardStep::kFinished;
            return step == WizardStep::kFailed;
        }
        StationWindow* window = OpenWindow<StationWindow>();
        if (!raised) {
            if (window != nullptr) {
                // raise returns after a handler has run, but the window need not have closed by
                // then. The script therefore returns false and looks again on later ticks.
                std::raise(SIGTERM);
                raised = true;
            }
            return false;
        }
        return window == nullptr;
    });
    QVERIFY(!run.gaveUp);
    QVERIFY(raised);
    QVERIFY(boxes.boxes.empty());
    const std::vector<std::string> files = run.LogFiles();
    // Without this check the loop below could pass over nothing and prove nothing.
    QVERIFY(!files.empty());
    for (const std::string& file : files) {
        // The boards' links are named board-a and board-b, and logs with "_board-" in their path
        // are passed over. The end line is required of the program's own log.
        if (file.find("_board-") == std::string::npos) {
            const std::vector<std::string> lines = ReadRunLog(file).lines;
            QVERIFY(!lines.empty());
            QCOMPARE(WithoutStamp(lines.back()), std::string(kLogEndLine));
        }
    }
}
