// The slave engine's entry and its serial path: restart the board, bring its boot
// loader into product mode when needed, wait for the updater, send the whole package
// by XMODEM-1K while a timer follows the block counter, then wait for the verdict.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "core/message_box.h"
#include "core/report_target.h"
#include "core/sleeper.h"
#include "core/text.h"
#include "engines/boot_words.h"
#include "engines/periodic_timer.h"
#include "engines/run_explanation.h"
#include "engines/run_package.h"
#include "engines/slave_engine.h"
#include "package/package_image.h"
#include "package/product.h"
#include "serial/serial_driver.h"
#include "serial/xmodem.h"

namespace qxv {

namespace {

constexpr const char* kUnsupportedLink = "Thread Zephra As Slave : 不支持的数据连接类型!";

constexpr std::string_view kUnlogall = "unlogall\r\n";
constexpr std::string_view kResetCrLf = "reset\r\n";
constexpr std::string_view kWakeUp = "@@@@@@";
constexpr std::string_view kXmodemCancel = "\x18\x18\x18";  // three CAN, as the sender gives up
constexpr std::string_view kProductModeLines[] = {"\n", "set bootdelay 0\n", "set silent '1'\n",
                                                  "save\n", "reset\n"};
constexpr int kProductModePauses[] = {100, 100, 100, 1000, 100};

constexpr const char* kUpgradeSucceed = "upgrade succeed";
constexpr const char* kUpgradeFailed = "upgrade failed";

constexpr int kBootWaitPasses = 3000;  // the wait gives up on pass 3001
constexpr int kBootPollMs = 5;
constexpr int kBootWaitMs = kBootWaitPasses * kBootPollMs;  // about 15 s on a quiet line
static_assert(kBootWaitMs == kPowerCycleWaitSeconds * 1000, "the power-cycle hint names this wait");
constexpr int kVerdictBudget = 480000;
static_assert(kVerdictBudget == kFlashWaitSeconds * 1000, "the window names this wait");

bool Contains(const std::string& haystack, const char* needle) {
    return haystack.find(needle) != std::string::npos;
}

// Drops the line break that ShowLine and the run log add themselves.
std::string WithoutTrailingBreak(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

struct CQX_Config_Thread_Zephra_As_Slave::SerialRun {
    uint64_t size = 0;
    std::shared_ptr<const PackageImage> image;  // sent whole, header included
};

int32_t CQX_Config_Thread_Zephra_As_Slave::EstimateDownloadMinutes(uint64_t size,
                                                                   uint32_t downloadBaud) {
    const uint32_t speedup = downloadBaud / 115200U;
    const uint64_t minutes = speedup == 0 ? size / 8192 / 60 : size / 8192 / 60 / speedup;
    return static_cast<int32_t>(minutes) + 1;
}

CQX_Config_Thread_Zephra_As_Slave::Path CQX_Config_Thread_Zephra_As_Slave::PathFor(Link link) {
    // The slave engine's path of each link it serves.
    static constexpr struct {
        Link link;
        Path path;
    } kPaths[] = {
        {Link::kCom, &CQX_Config_Thread_Zephra_As_Slave::RunSerial},
        {Link::kTcp, &CQX_Config_Thread_Zephra_As_Slave::RunTcp},
    };
    for (const auto& entry : kPaths) {
        if (entry.link == link) {
            return entry.path;
        }
    }
    return nullptr;
}

bool CQX_Config_Thread_Zephra_As_Slave::RunUpgrade() {
    if (const Path path = PathFor(settings.linkType)) {
        return (this->*path)();
    }
    // No engine serves this link: the program cannot go on (a GUI ends once the box
    // is closed).
    if (settings.window != nullptr) {
        MessageBoxRequest box;
        box.text = kUnsupportedLink;
        box.endsProgram = true;
        settings.window->ShowMessage(box);
    }
    return Fail(RunStep::kUnsupportedLink);
}

bool CQX_Config_Thread_Zephra_As_Slave::EndsWithStopCommand() const {
    return settings.linkType == Link::kCom;
}

bool CQX_Config_Thread_Zephra_As_Slave::RunSerial() {
    SerialRun run;
    bool succeeded = false;
    if (settings.product == nullptr) {
        return false;  // nothing to upgrade
    }
    try {
        followXmodem = 0;
        SetBarColour(kBarBlue);
        if (settings.product->userBaud) {
            ShowAndLog(Say(TextId::kUserBaud));
        }
        succeeded = OpenPort() && LoadPackage(run) && RestartBoard() && AwaitUpdater() &&
                    SendPackage(run) && AwaitVerdict();
    } catch (const QX_Exception& e) {
        // The serial link failed under the engine; report it like any other failure.
        StopFollowing();
        ShowAndLog(WithoutTrailingBreak(e.text));
        Fail(RunStep::kLinkLost);
    }
    if (succeeded) {
        SerialSuccessEnd();
    } else {
        SerialFailureEnd();
    }
    return succeeded;
}

bool CQX_Config_Thread_Zephra_As_Slave::OpenPort() {
    EnterStep(RunStep::kOpenPort);
    const LinkOpenResult opened =
        link.Open(settings.comPort, static_cast<uint32_t>(settings.product->commBaud));
    if (!opened.created) {
        LogLine(Say(TextId::kPortSetupFailed, settings.comPort.c_str()));
        return Fail(RunStep::kOpenPort);
    }
    if (!opened.opened) {
        NotePortError(opened.errorCode, opened.systemText);
        LogAndShow(Say(TextId::kPortOpenFailed, settings.comPort.c_str()));
        return Fail(RunStep::kOpenPort);
    }
    LogLine(Say(TextId::kPortOpened, settings.comPort.c_str()));
    return true;
}

bool CQX_Config_Thread_Zephra_As_Slave::LoadPackage(SerialRun& run) {
    EnterStep(RunStep::kReadPackage);
    progressMax = 0;
    PackageReadError why;
    run.image = RunPackage(settings, &why);
    if (run.image == nullptr && NotOpened(why)) {
        if (why.outOfFiles) {
            NoteTooManyOpenFiles();
        }
        ShowAndLog(Say(TextId::kFileOpenFailed, settings.packagePath.c_str()));
        return Fail(RunStep::kReadPackage);
    }
    if (run.image == nullptr) {
        LogAndShow(Say(TextId::kFileReadError));
        return Fail(RunStep::kReadPackage);
    }
    run.size = run.image->Size();
    if (run.size <= 48) {
        LogLine(Say(TextId::kFirmwareEmpty));
        return Fail(RunStep::kReadPackage);
    }
    SetProgressRange(static_cast<int32_t>(run.size / 10240 + 1));
    SetProgressPos(0);

    // XmodemSend counts in signed 32 bits: a larger image cannot be sent whole.
    if (run.size > static_cast<uint64_t>(kXmodemMaxImageSize)) {
        LogAndShow(Say(TextId::kFileReadError));
        return Fail(RunStep::kReadPackage);
    }
    LogAndShow(Say(TextId::kFileReadOk));
    // The transfer carries whole blocks, and one more after a whole number of them.
    MutableMeter().bytesTotal = static_cast<int64_t>(run.size / 1024 + 1) * 1024;
    return true;
}

bool CQX_Config_Thread_Zephra_As_Slave::RestartBoard() {
    EnterStep(RunStep::kAwaitUpdater);
    SerialDriver& driver = *link.Driver();
    driver.IoControl(kIoPurge, kPurgeRxClear);
    driver.IoControl(kIoPurge, kPurgeTxClear);
    if (!link.Pause(1000)) {
        return Fail(RunStep::kAwaitUpdater);
    }
    if (settings.autoRestart) {
        LogLine(Say(TextId::kRestartingLog));
        ShowLine(Say(TextId::kRestarting));
        link.Say(kUnlogall);
        if (!link.Pause(2000)) {
            return Fail(RunStep::kAwaitUpdater);
        }
        link.Say(kResetCrLf);
        CurrentSleeper().SleepMs(1);
        link.Say(kResetCrLf);
        CurrentSleeper().SleepMs(1);
        link.Say(kResetCrLf);
    } else {
        // The operator has the updater's wait (about 15 s) to power-cycle the board.
        EnterStep(RunStep::kPowerCycle);
        LogAndShow(Say(TextId::kPowerCycleNow));
    }
    driver.IoControl(kIoSetBaud, settings.product->downloadBaud);
    return true;
}

// Keeps "@@@@@@" flowing while the line is quiet so the boot loader sees it early, and
// looks for the updater's banner in everything received.
bool CQX_Config_Thread_Zephra_As_Slave::AwaitUpdater() {
    link.Forget();
    int passes = 0;
    bool bootLoaderSetUp = false;
    for (;;) {
        if (StopRequested()) {
            return Fail(RunStep::kAwaitUpdater);
        }
        bool quiet = true;
        const std::string_view chunk = link.Listen(&quiet);
        if (quiet) {
            link.Say(kWakeUp);
        } else {
            LogLine(DecodeLocaleText(chunk));
            if (Contains(link.Received(), kUpdaterBanner)) {
                break;
            }
            if (Contains(link.Received(), kBootLoaderBanner) && !bootLoaderSetUp) {
                if (!SetUpProductMode()) {
                    return Fail(RunStep::kAwaitUpdater);
                }
                passes = 0;
                bootLoaderSetUp = true;
            }
        }
        link.Rest(quiet, kBootPollMs);
        if (++passes > kBootWaitPasses) {
            NoteWaitBudget(kBootWaitMs);
            ShowAndLog(Say(TextId::kUpdaterNotReached));
            return Fail(RunStep::kAwaitUpdater);
        }
    }
    ShowAndLog(Say(TextId::kProductModeReady));
    link.Forget();
    if (!link.Pause(1000)) {
        // The updater waits for the package from now on: the transfer's own cancel puts
        // it back where the next run can restart the board.
        link.Say(kXmodemCancel);
        return Fail(RunStep::kAwaitUpdater);
    }
    return true;
}

bool CQX_Config_Thread_Zephra_As_Slave::SetUpProductMode() {
    ShowAndLog(Say(TextId::kProductModeSetting));
    for (size_t i = 0; i < std::size(kProductModeLines); ++i) {
        link.Say(kProductModeLines[i]);
        if (!link.Pause(kProductModePauses[i])) {
            return false;
        }
    }
    return true;
}

bool CQX_Config_Thread_Zephra_As_Slave::SendPackage(SerialRun& run) {
    EnterStep(RunStep::kSendPackage);
    const auto downloadBaud = static_cast<uint32_t>(settings.product->downloadBaud);
    ShowAndLog(Say(TextId::kPackageMinutes, EstimateDownloadMinutes(run.size, downloadBaud)));
    ShowAndLog(Say(TextId::kPackageSending));

    progressMax = static_cast<int32_t>(run.size / 1024);
    SetProgressRange(progressMax);
    SetProgressPos(0);
    followXmodem = 1;
    progressTimer = new (std::nothrow) PeriodicTimer([this] { FollowXmodemProgress(); });
    if (progressTimer == nullptr || !progressTimer->Start()) {
        StopFollowing();
        LogAndShow(Say(TextId::kTimerFailed));
        return Fail(RunStep::kProgressTimer);
    }

    int32_t sent = 0;
    try {
        TransferTiming timing(*this);
        sent = link.Driver()->XmodemSend(nullptr, run.image->Bytes().data(),
                                         static_cast<int32_t>(run.size));
    } catch (...) {
        StopFollowing();
        throw;
    }
    StopFollowing();
    run.image.reset();
    if (sent < 0) {
        LogAndShow(Say(TextId::kPackageSendFailed));
        return Fail(RunStep::kSendPackage);
    }
    LogAndShow(Say(TextId::kPackageSent));
    return true;
}

bool CQX_Config_Thread_Zephra_As_Slave::AwaitVerdict() {
    EnterStep(RunStep::kVerdict);
    LogAndShow(Say(TextId::kBoardWriting));
    const int verdict = WaitForBoardWord(kUpgradeSucceed, kUpgradeFailed, kVerdictBudget, true);
    if (StopRequested() && verdict != 1) {
        return Fail(RunStep::kVerdict);
    }
    if (verdict == -1) {
        NoteWaitBudget(kVerdictBudget);
        LogAndShow(Say(TextId::kVerdictTimeout));
        return Fail(RunStep::kVerdict);
    }
    if (verdict == 0) {
        LogAndShow(Say(TextId::kVerdictFailed));
        return Fail(RunStep::kVerdict);
    }
    LogAndShow(Say(TextId::kBoardUpgraded));
    return true;
}

int CQX_Config_Thread_Zephra_As_Slave::WaitForBoardWord(const char* okWord, const char* failWord,
                                                        int budgetMs, bool checkFail) {
    // What the board says while it works goes to the run log as it comes.
    const Heard heard =
        link.WaitFor(okWord, checkFail ? failWord : nullptr, budgetMs,
                     [this](std::string_view chunk) { LogLine(DecodeLocaleText(chunk)); });
    return heard == Heard::kOk ? 1 : heard == Heard::kFail ? 0 : -1;
}

void CQX_Config_Thread_Zephra_As_Slave::SerialSuccessEnd() {
    SetProgressPos(progressMax);
    link.Release();
}

void CQX_Config_Thread_Zephra_As_Slave::SerialFailureEnd() {
    StopFollowing();
    ShowAndLog(Say(TextId::kUpgradeFailed));
    // The bar keeps what the transfer reached, in red: the follower looks only every
    // 100 ms and never fills the bar, so a short transfer may have left it at nothing.
    if (progressMax > 0) {
        const int64_t blocks = Meter().xmodem.bytesAcked.load() / 1024;
        SetProgressPos(static_cast<int32_t>(std::min<int64_t>(blocks, progressMax)));
    }
    SetBarColour(kBarRed);
    link.Release();
}

}  // namespace qxv
