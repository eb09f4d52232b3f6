// The station window against four simulated master-family boards: the rows and their
// verdicts, a run log and a record row per board, Stop in the middle, the failed ones run
// again, and a close request during a run.

#include "ui/window/station_window.h"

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
#include "sim/master_board.h"
#include "support/log_reader.h"

using namespace qxv;

namespace {

class NoPauseSleeper final : public Sleeper {
  public:
    void SleepMs(int) override {}
    int WaitLimitMs(int ms) override { return ms; }
};

// Holds every board that arrives until it is opened.
class Gate {
  public:
    void Arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrived_;
        wake_.wait(lock, [this] { return open_; });
    }
    int Arrived() {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        wake_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    int arrived_ = 0;
    bool open_ = false;
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return v;
}

constexpr int kBoards = 4;
constexpr int kRunTimeoutMs = 30000;

// A package on disk and four boards; the third NAKs its second module (failOne), and
// every board may be held at a block of its second module (hold).
struct StationRig {
    QTemporaryDir dir;
    Gate gate;
    std::vector<std::unique_ptr<MasterBoard>> boards;
    UpgradeJob job;
    std::vector<UpgradeTarget> targets;

    StationRig(bool failOne, bool hold) {
        const std::vector<uint8_t> package =
            BuildMasterPackage("KA842", 115200, Pattern(3000, 1),
                               {{"app", 1, Pattern(30000, 2)}, {"data", 2, Pattern(20000, 3)}});
        job.packagePath = dir.filePath("fw.pkg").toStdString();
        std::ofstream(job.packagePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()),
                   static_cast<std::streamsize>(package.size()));
        std::vector<std::string> ports;
        for (int i = 0; i < kBoards; ++i) {
            MasterBoardOptions options;
            options.startRepeatMs = 50;
            options.nakModule = failOne && i == 2 ? 2 : 0;
            if (hold) {
                options.onBlock = [this](int module, int block) {
                    if (module == 2 && block == 2) {
                        gate.Arrive();
                    }
                };
            }
            boards.push_back(std::make_unique<MasterBoard>(options));
            if (boards.back()->Start()) {
                ports.push_back(boards.back()->DevicePath());
            }
        }
        std::string problem;
        MakeUpgradeTargets(ports, {}, &targets, &problem);
    }
    ~StationRig() {
        gate.Open();
        boards.clear();
    }
    StationControlOptions Options() const {
        StationControlOptions options;
        options.logDir = dir.path().toStdString();
        options.toolVersion = "9.9";
        return options;
    }
    QStringList Logs() const {
        return QDir(dir.path()).entryList({QStringLiteral("QX_Vantorix_Log*.txt")}, QDir::Files);
    }
    // The run log's lines, from its first to its last, one a line.
    QString Log(const QString& name) const {
        QString text;
        for (const std::string& line :
             test::ReadRunLog(QDir(dir.path()).filePath(name).toStdString()).lines) {
            text += QString::fromStdString(line) + QLatin1Char('\n');
        }
        return text;
    }
    QStringList Records(const StationWindow& window) {
        QFile file(
            QString::fromStdString(const_cast<StationWindow&>(window).Control().RecordPath()));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

QString CellText(const StationWindow& window, int row, StationColumn column) {
    return window.Model()->index(row, static_cast<int>(column)).data().toString();
}

void Screenshot(QWidget& w, const char* name) {
    const QString path = QDir(QStringLiteral(QXV_SCREENSHOT_DIR)).filePath(name);
    QVERIFY2(w.grab().save(path), qPrintable(path));
}

}  // namespace

class StationWindowTest : public QObject {
    Q_OBJECT
    NoPauseSleeper sleeper_;

  private slots:
    void initTestCase() { SetSleeper(&sleeper_); }
    void cleanupTestCase() { SetSleeper(nullptr); }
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
        StationRig rig(true, true);
        QCOMPARE(int(rig.targets.size()), kBoards);
        StationWindow window(rig.job, rig.targets, rig.Options());
        window.StartWhenShown();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.Model()->rowCount(), kBoards);

        // In the middle: three boards held in their second module, the fourth failing.
        QTRY_COMPARE_WITH_TIMEOUT(rig.gate.Arrived(), kBoards - 1, kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.Model()->Row(2).state == BoardRow::State::kFailed,
                                 kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.Model()->Row(0).percent > 0, kRunTimeoutMs);
        QVERIFY(!window.StartButton()->isEnabled());
        QVERIFY(window.StopButton()->isEnabled());
        window.Table()->selectRow(2);
        QTRY_VERIFY_WITH_TIMEOUT(!window.InfoBox()->toPlainText().isEmpty(), kRunTimeoutMs);
        Screenshot(window, english ? "station-running-en.png" : "station-running.png");
        rig.gate.Open();

        QTRY_VERIFY_WITH_TIMEOUT(!window.Control().Running(), kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.StartButton()->isEnabled(), kRunTimeoutMs);
        for (int row = 0; row < kBoards; ++row) {
            const StationTableRow& shown = window.Model()->Row(row);
            QCOMPARE(shown.target, rig.targets[size_t(row)].label);
            QCOMPARE(shown.state,
                     row == 2 ? BoardRow::State::kFailed : BoardRow::State::kSucceeded);
            QCOMPARE(shown.colour, row == 2 ? kRowRed : kRowGreen);
        }
        QCOMPARE(CellText(window, 2, StationColumn::kStep), QStringLiteral("send-module"));
        QVERIFY(CellText(window, 0, StationColumn::kVerdict)
                    .startsWith(english ? QStringLiteral("Upgraded") : QStringLiteral("升级成功")));
        QCOMPARE(window.Counts()->text(),
                 english ? QStringLiteral("Upgraded 3    failed 1    running 0    waiting 0")
                         : QStringLiteral("已升级 3    失败 1    进行中 0    等待 0"));
        QVERIFY(window.AgainButton()->isEnabled());
        QVERIFY2(window.InfoBox()->toPlainText().contains(
                     english ? QStringLiteral("Upgrade failed!") : QStringLiteral("升级失败!")),
                 qPrintable(window.InfoBox()->toPlainText()));
        Screenshot(window, english ? "station-ended-en.png" : "station-ended.png");

        const QStringList logs = rig.Logs();
        QCOMPARE(logs.size(), kBoards);
        int failed = 0;
        for (const QString& log : logs) {
            const QString text = rig.Log(log);
            failed += text.contains(QStringLiteral("升级失败!"));
            QVERIFY2(text.contains(QStringLiteral("升级失败!")) ||
                         text.contains(QStringLiteral("升级成功完成!")),
                     qPrintable(log));
        }
        QCOMPARE(failed, 1);
        const QStringList records = rig.Records(window);
        QCOMPARE(records.size(), kBoards + 1);
        QVERIFY(records[0].startsWith(QStringLiteral("start_time,")));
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
        QVERIFY(!window.AgainButton()->isEnabled());
        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(rig.gate.Arrived(), kBoards, kRunTimeoutMs);
        QTest::mouseClick(window.StopButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Control().Running(), kRunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(window.AgainButton()->isEnabled(), kRunTimeoutMs);
        for (int row = 0; row < kBoards; ++row) {
            QCOMPARE(window.Model()->Row(row).state, BoardRow::State::kStopped);
        }
        QCOMPARE(rig.Logs().size(), kBoards);
        QCOMPARE(rig.Records(window).filter(QStringLiteral(",stopped,")).size(), kBoards);

        rig.gate.Open();
        for (auto& board : rig.boards) {
            board->Reset();
        }
        QTest::mouseClick(window.AgainButton(), Qt::LeftButton);
        QVERIFY(!window.AgainButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!window.Control().Running() && window.StartButton()->isEnabled(),
                                 kRunTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(window.Counts()->text(),
                                  QStringLiteral("已升级 4    失败 0    进行中 0    等待 0"),
                                  kRunTimeoutMs);
        QCOMPARE(rig.Logs().size(), 2 * kBoards);
        QCOMPARE(rig.Records(window).filter(QStringLiteral(",succeeded,")).size(), kBoards);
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
        window.SetCloseRequest([&asked] { return asked; });
        window.StartWhenShown();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(rig.gate.Arrived(), kBoards, kRunTimeoutMs);
        if (signal) {
            asked = true;
        } else {
            window.close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kRunTimeoutMs);
        QVERIFY(!window.Control().Running());
        QCOMPARE(rig.Logs().size(), kBoards);
        for (const QString& log : rig.Logs()) {
            QVERIFY2(rig.Log(log).contains(QStringLiteral("升级失败!")), qPrintable(log));
        }
        QCOMPARE(rig.Records(window).filter(QStringLiteral(",stopped,")).size(), kBoards);
    }
};

QTEST_MAIN(StationWindowTest)
#include "station_window_test.moc"
