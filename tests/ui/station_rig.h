#pragma once
// Simulated master-family boards for the station's tests: a package on disk, the boards
// on pseudo-terminals, their targets, and readers of the run logs and the record.

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "package/package_builder.h"
#include "session/board_run.h"
#include "session/station_control.h"
#include "session/upgrade_target.h"
#include "sim/master_board.h"
#include "support/board_gate.h"
#include "support/log_reader.h"

namespace qxv::test {

// A package on disk and four boards; the third NAKs its second module (failOne), and
// every board may be held at a block of its second module (hold).
struct StationRig {
    static constexpr int kBoards = 4;
    QTemporaryDir dir;
    Gate gate;
    std::vector<std::unique_ptr<MasterBoard>> boards;
    UpgradeJob job;
    std::vector<UpgradeTarget> targets;

    StationRig(bool failOne, bool hold, int boardCount = kBoards) {
        const std::vector<uint8_t> package =
            BuildMasterPackage("KA842", 115200, Pattern(3000, 1),
                               {{"app", 1, Pattern(30000, 2)}, {"data", 2, Pattern(20000, 3)}});
        job.packagePath = dir.filePath("fw.pkg").toStdString();
        std::ofstream(job.packagePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()),
                   static_cast<std::streamsize>(package.size()));
        std::vector<std::string> ports;
        for (int i = 0; i < boardCount; ++i) {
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
    static QStringList Records(const std::string& path) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

}  // namespace qxv::test
