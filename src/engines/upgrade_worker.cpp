#include "engines/upgrade_worker.h"

#include <chrono>

#include "core/report_target.h"
#include "core/run_log.h"
#include "package/product.h"

namespace qxv {

int UpgradeWorker::CopySettings(const UpgradeSettings& source) {
    settings = source;
    return 0;
}

void UpgradeWorker::RequestStop() {
    stop_ = true;
}

bool UpgradeWorker::WaitRunFinished(int timeoutMs) {
    std::unique_lock<std::mutex> lock(finishMutex_);
    return finishWake_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return runFinished_.load(); });
}

void UpgradeWorker::MarkRunEnded(bool succeeded) {
    succeeded_ = succeeded;
    SetRunFinished();
}

void UpgradeWorker::SetRunFinished() {
    {
        std::lock_guard<std::mutex> lock(finishMutex_);
        runFinished_ = true;
    }
    finishWake_.notify_all();
}

bool UpgradeWorker::InitInstance() {
    log = &RunLog::Instance();
    started = false;
    return true;
}

int UpgradeWorker::ExitInstance() {
    started = false;
    // No run can be in progress once the thread leaves its loop.
    SetRunFinished();
    return 0;
}

void UpgradeWorker::OnThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    (void)lParam;
    if (message != WM_CONFIG_CMD) {
        return;
    }
    if (wParam == kConfigCmdStart) {
        if (!started) {
            started = true;
            RunUpgrade();
        }
    } else if (wParam == kConfigCmdStop) {
        EnableStart(true);
        ReleaseRunResources();
        PostQuit();
    }
}

void UpgradeWorker::OnMessageHandled(unsigned message, uintptr_t wParam) {
    if (message == WM_CONFIG_CMD && wParam == kConfigCmdStart && started) {
        SetRunFinished();
    }
}

void UpgradeWorker::ShowLine(const std::string& text) {
    if (settings.window == nullptr) {
        return;
    }
    settings.window->AppendInfoLine(FormatLogStamp(std::chrono::system_clock::now()) + " => " +
                                    text + "\r\n");
}

void UpgradeWorker::SetProgressRange(int32_t max) {
    if (settings.window == nullptr) {
        return;
    }
    if (max >= 0 && max <= 0xFFFF) {
        settings.window->SendProgressMessage(kPbmSetRange, 0, static_cast<intptr_t>(max) << 16);
    } else {
        settings.window->SendProgressMessage(kPbmSetRange32, 0, max);
    }
}

void UpgradeWorker::SetProgressPos(int32_t pos) {
    if (settings.window != nullptr) {
        settings.window->SendProgressMessage(kPbmSetPos, static_cast<uintptr_t>(pos), 0);
    }
}

void UpgradeWorker::SetBarColour(uint32_t colour) {
    if (settings.window == nullptr) {
        return;
    }
    settings.window->SendProgressMessage(kPbmSetBarColor, 0, colour);
    settings.window->SendProgressMessage(kPbmSetBarColor, 0, colour);
}

void UpgradeWorker::EnableStart(bool enable) {
    if (settings.window != nullptr) {
        settings.window->EnableStart(enable);
    }
}

std::unique_ptr<UpgradeWorker> MakeWorkerFor(const UpgradeSettings& settings,
                                             CSocketManager* tcpLink) {
    if (settings.product == nullptr) {
        return nullptr;  // nothing to upgrade: Start stops as if creation had failed
    }
    std::unique_ptr<UpgradeWorker> worker;
    if (settings.product->family == kFamilyMaster) {
        worker = std::make_unique<CQX_Config_Thread_Zephra_As_Master>();
    } else {
        auto slave = std::make_unique<CQX_Config_Thread_Zephra_As_Slave>();
        slave->SetTcpLink(tcpLink);
        worker = std::move(slave);
    }
    worker->CopySettings(settings);
    return worker;
}

}  // namespace qxv
