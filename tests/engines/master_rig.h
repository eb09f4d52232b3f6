#pragma once
// A master-family upgrade against a simulated board on a pseudo-terminal: package,
// product, settings, run log, recording target and sleeper, and one worker run.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/sleeper.h"
#include "core/upgrade_settings.h"
#include "engines/recording_target.h"
#include "engines/upgrade_worker.h"
#include "package/package_builder.h"
#include "package/product.h"
#include "sim/master_board.h"
#include "support/temp_dir.h"

namespace qxv::test {

// Bytes that differ from block to block, so a misplaced block shows.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed);

// What an XMODEM-1K receiver stores for data: the data, 0x1A, zeros to the block end
// (a whole block of filling when the data ends on a block boundary).
std::vector<uint8_t> XmodemFilled(const std::vector<uint8_t>& data);

class MasterRig {
  public:
    explicit MasterRig(std::string model = "KA842");
    ~MasterRig();

    // The package: header, daemon program and modules (three by default).
    std::vector<uint8_t> daemon = Pattern(1500, 9);
    std::vector<ModuleSpec> modules;
    std::vector<uint8_t> package;  // filled by WritePackage
    // Builds the package from daemon and modules and writes it to settings.packagePath.
    void WritePackage();
    // Writes bytes as the package file instead.
    void WritePackageBytes(const std::vector<uint8_t>& bytes);

    // Starts the board with these options; settings.comPort becomes its device.
    void StartBoard(MasterBoardOptions options);
    // The budgets run out at once from the moment the worker shows this line.
    void SilenceFrom(const std::string& text);
    // Runs hook on the worker's thread with each line it shows.
    void OnLine(std::function<void(const std::string& text)> hook);
    // Called on the board's thread with each block it receives.
    std::function<void(int module, int block)> onBlock;

    // Creates the worker as Start does, runs the engine, waits for the thread to end
    // and closes the run log.
    void Run();
    std::vector<std::string> LogTexts() const;  // the run log without stamps

    TempDir dir;
    SilenceSleeper sleeper;
    RecordingTarget target;
    ProductInfo product;
    UpgradeSettings settings;
    std::unique_ptr<MasterBoard> board;
    std::unique_ptr<UpgradeWorker> worker;
    std::string logPath;

  private:
    void SeeLine(const std::string& text);
    // The board confirms module N only once the engine has shown its N-th transfer
    // success, that is when it has drained the line and waits for the answer.
    void HoldLoadAnswer(int module);
    void ReleaseBoard();

    ScopedSleeper scoped_{sleeper};
    std::mutex mutex_;
    std::condition_variable seen_;
    std::vector<std::function<void(const std::string&)>> hooks_;
    int transfersShown_ = 0;
    bool released_ = false;
};

}  // namespace qxv::test
