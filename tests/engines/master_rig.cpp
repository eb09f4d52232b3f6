/*
 * Builds a package and settings, runs one worker against a simulated board and leaves the results
 * in public fields. A test calls WritePackage, StartBoard and then Run, since StartBoard supplies
 * the port name the worker uses. Lines the worker shows come back through the target's hook into
 * SeeLine, which counts finished transfers; the board's thread waits on that count before it
 * answers a load.
 */
#include "engines/master_rig.h"

#include <gtest/gtest.h>

#include "core/run_log.h"
#include "support/log_reader.h"

namespace qxv::test {

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) {
        // 31 * 1024 is a multiple of 256, so without the i >> 10 term the 1024-byte blocks would
        // be identical.
        out[i] = static_cast<uint8_t>((i * 31 + (i >> 10) * 7 + seed) & 0xFF);
    }
    return out;
}

// The 0x1A goes in before rounding up: 700 bytes become 701 and then 1024, while 1024 become 1025
// and then 2048.
std::vector<uint8_t> XmodemFilled(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out = data;
    out.push_back(0x1A);
    out.resize((out.size() + 1023) / 1024 * 1024, 0);
    return out;
}

MasterRig::MasterRig(std::string model) {
    modules = {
        {"boot", 0, Pattern(25000, 1)},
        {"app", 0x20000, Pattern(2048, 2)},
        {"cfg", 0xFFFFFFF0u, Pattern(700, 3)},
    };
    product.productName = model;
    ClassifyProduct(product);
    product.commBaud = 38400;
    settings.packagePath = dir.File("package.bin");
    settings.product = &product;
    settings.linkType = Link::kCom;
    settings.window = &target;
    logPath = dir.File("run-log.txt");
    target.SetLineHook([this](const std::string& text) { SeeLine(text); });
}

MasterRig::~MasterRig() {
    // The worker goes first because it uses the target and settings. The board is released before
    // Stop, so its thread is not left waiting in HoldLoadAnswer.
    worker.reset();
    ReleaseBoard();
    if (board) {
        board->Stop();
    }
    RunLog::Instance().Close();
}

void MasterRig::WritePackage() {
    package = BuildMasterPackage(product.productName, 0, daemon, modules);
    WriteFile(settings.packagePath, package);
}

void MasterRig::WritePackageBytes(const std::vector<uint8_t>& bytes) {
    package = bytes;
    WriteFile(settings.packagePath, package);
}

void MasterRig::SeeLine(const std::string& text) {
    std::vector<std::function<void(const std::string&)>> hooks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (text == "下载Image成功!") {
            ++transfersShown_;
        }
        // Hooks run from a copy, outside the lock, so one may call OnLine without deadlock.
        hooks = hooks_;
    }
    seen_.notify_all();
    for (const auto& hook : hooks) {
        hook(text);
    }
}

void MasterRig::OnLine(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_.push_back(std::move(hook));
}

void MasterRig::HoldLoadAnswer(int module) {
    std::unique_lock<std::mutex> lock(mutex_);
    seen_.wait(lock, [this, module] { return transfersShown_ >= module || released_; });
}

void MasterRig::ReleaseBoard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Never reset: later holds return at once.
        released_ = true;
    }
    seen_.notify_all();
}

void MasterRig::StartBoard(MasterBoardOptions options) {
    // A short repeat of the start request: the prompt's own "C" goes to the prompt wait.
    options.startRepeatMs = 20;
    options.flashMs = 0;
    options.beforeLoadAnswer = [this](int module) { HoldLoadAnswer(module); };
    options.onBlock = [this](int module, int block) {
        if (onBlock) {
            onBlock(module, block);
        }
    };
    board = std::make_unique<MasterBoard>(std::move(options));
    ASSERT_TRUE(board->Start());
    settings.comPort = board->DevicePath();
}

void MasterRig::SilenceFrom(const std::string& text) {
    OnLine([this, text](const std::string& line) {
        if (line == text) {
            sleeper.SetSilent(true);
        }
    });
}

void MasterRig::Run() {
    ASSERT_TRUE(RunLog::Instance().Open(logPath, true));
    worker = MakeWorkerFor(settings, nullptr);
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->CreateThread());
    worker->PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStart);
    worker->Join();
    // A run that ended early may have left the board waiting for a line that will not come.
    ReleaseBoard();
    RunLog::Instance().Close();
}

std::vector<std::string> MasterRig::LogTexts() const {
    std::vector<std::string> out;
    for (const std::string& line : ReadRunLog(logPath).lines) {
        out.push_back(WithoutStamp(line));
    }
    return out;
}

}  // namespace qxv::test
