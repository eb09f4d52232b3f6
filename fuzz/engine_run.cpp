#include "engine_run.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/message_box.h"
#include "core/report_target.h"
#include "core/sleeper.h"
#include "engines/run_outcome.h"
#include "engines/upgrade_worker.h"

namespace qxv::fuzz {

namespace {

// Removes the scratch files when the process ends normally.
struct ScratchFiles {
    std::vector<std::string> paths;
    ~ScratchFiles() {
        for (const std::string& path : paths) {
            std::remove(path.c_str());
        }
    }
};

ScratchFiles& Scratch() {
    static ScratchFiles files;
    return files;
}

// With QXV_FUZZ_SHOW set, a run shows its lines and its outcome on standard error: for
// reading what an input does (run the target on that one file).
class ShowingTarget final : public ReportTarget {
  public:
    void AppendInfoLine(const std::string& line) override { std::fputs(line.c_str(), stderr); }
    void SetProgressRange(int32_t) override {}
    void SetProgressPos(int32_t) override {}
    void SetBarColour(uint32_t) override {}
    void EnableStart(bool) override {}
};

// Takes no time at all: the engines' pauses and budgets count, nothing waits or yields.
class NoTimeSleeper final : public Sleeper {
  public:
    void SleepMs(int) override {}
    int WaitLimitMs(int) override { return 0; }
};

bool Showing() {
    static const bool showing = std::getenv("QXV_FUZZ_SHOW") != nullptr;
    return showing;
}

}  // namespace

std::string ScratchPackage(const std::vector<uint8_t>& bytes) {
    std::string path = (std::filesystem::temp_directory_path() / "qxv-fuzz-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        std::perror("mkstemp");
        std::abort();
    }
    ::close(fd);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    Scratch().paths.push_back(path);
    return path;
}

void PrepareProcess() {
    std::setlocale(LC_ALL, "C.UTF-8");
    static NoTimeSleeper sleeper;
    SetSleeper(&sleeper);
    SetMessageBoxHandler([](const MessageBoxRequest&) {});
}

void RunAgainstScript(const UpgradeSettings& settings, std::span<const uint8_t> script,
                      ScriptEnd end) {
    // The line outlives the worker: the worker's link closes its driver when it goes.
    UpgradeWorker* running = nullptr;
    BoardScript board(script, end, [&running] { running->RequestStop(); });
    ScopedSerialBackendFactory use(board.Factory());
    ShowingTarget shown;
    UpgradeSettings used = settings;
    if (Showing()) {
        used.window = &shown;
    }
    const std::unique_ptr<UpgradeWorker> worker = MakeWorkerFor(used, nullptr);
    running = worker.get();
    const bool succeeded = worker->RunUpgrade();
    const RunStep failed = worker->Outcome().failedStep;
    if (Showing()) {
        std::fprintf(stderr, "verdict %s, failed step %s, utterances heard %zu\n",
                     succeeded ? "success" : "failure", RunStepName(failed), board.Spoken());
    }
    if (succeeded == (failed != RunStep::kNone)) {
        std::fprintf(stderr, "verdict %s, failed step %s\n", succeeded ? "success" : "failure",
                     RunStepName(failed));
        std::abort();
    }
}

}  // namespace qxv::fuzz
