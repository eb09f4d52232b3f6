// The station window following many boards: simulated slave boards behind paced relays
// (the XMODEM relay benchmark's line model, 10 bits per byte at the baud rate), all
// started at once in the Qt station window on the offscreen platform. Measures the CPU
// time of the window's thread (the UI thread: the table, the bars, the information box)
// over the run, as a share of one core, and how often the table was repainted.
//
//   QT_QPA_PLATFORM=offscreen bench_station_window [boards [KiB [baud]]]
//   (defaults: 16 boards, 1024 KiB each, 921600)

#include <pthread.h>
#include <time.h>

#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "session/upgrade_target.h"
#include "station/paced_boards.h"
#include "ui/window/station_window.h"

namespace {

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Counts the table's paints.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 16;
    const size_t kib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
    const uint32_t baud = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 921600;

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qxv-station-window-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> package = qxv::bench::RandomSlavePackage(kib * 1024, 12345);
    const std::string packagePath = (dir / "fw.pkg").string();
    std::FILE* file = std::fopen(packagePath.c_str(), "wb");
    std::fwrite(package.data(), 1, package.size(), file);
    std::fclose(file);

    std::vector<qxv::bench::PacedBoard> boards;
    if (!qxv::bench::OpenPacedBoards(dir, package, count, baud, &boards)) {
        return 1;
    }
    std::vector<std::string> ports;
    for (const qxv::bench::PacedBoard& b : boards) {
        ports.push_back(b.link);
    }
    std::vector<qxv::UpgradeTarget> targets;
    std::string problem;
    if (!qxv::MakeUpgradeTargets(ports, {}, &targets, &problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    qxv::UpgradeJob job;
    job.packagePath = packagePath;
    job.autoRestart = true;
    job.downloadBaud = "460800";
    qxv::StationControlOptions options;
    options.logDir = dir.string();
    options.toolVersion = "bench";

    qxv::qt::StationWindow window(job, targets, options);
    PaintCounter counter;
    window.Table()->viewport()->installEventFilter(&counter);
    window.show();
    double cpuStart = 0;
    std::chrono::steady_clock::time_point wallStart;
    bool started = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!started) {
            started = true;
            cpuStart = ThreadCpuSeconds();
            wallStart = std::chrono::steady_clock::now();
            window.OnStartAll();
        } else if (!window.Control().Running()) {
            app.quit();
        }
    });
    watch.start(200);
    app.exec();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    int upgraded = 0;
    for (const qxv::StationTableRow& row : window.Control().Table().RowsNow()) {
        upgraded += row.state == qxv::BoardRow::State::kSucceeded ? 1 : 0;
    }
    for (qxv::bench::PacedBoard& b : boards) {
        b.relay->Stop();
        b.board->Stop();
    }
    std::printf("%d boards, %zu KiB each at %u: %d upgraded in %.1f s\n", count, kib, baud,
                upgraded, wall);
    std::printf(
        "UI thread CPU: %.3f s over %.1f s = %.2f %% of a core; %d table paints "
        "(%.1f a second)\n",
        cpu, wall, 100 * cpu / wall, counter.paints, counter.paints / wall);
    std::filesystem::remove_all(dir);
    return upgraded == count ? 0 : 1;
}
