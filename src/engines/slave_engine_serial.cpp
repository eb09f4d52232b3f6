// The slave engine's entry and its serial path: restart the board, bring its boot
// loader into product mode when needed, wait for the updater, send the whole package
// by XMODEM-1K while a timer follows the block counter, then wait for the verdict.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

#include "core/message_box.h"
#include "core/report_target.h"
#include "core/run_log.h"
#include "core/sleeper.h"
#include "core/text.h"
#include "engines/periodic_timer.h"
#include "engines/upgrade_worker.h"
#include "package/product.h"
#include "serial/serial_driver.h"

namespace qxv {

namespace {

constexpr const char* kUnsupportedLink = "Thread Zephra As Slave : 不支持的数据连接类型!";

constexpr std::string_view kUnlogall = "unlogall\r\n";
constexpr std::string_view kResetCrLf = "reset\r\n";
constexpr std::string_view kWakeUp = "@@@@@@";
constexpr std::string_view kProductModeLines[] = {"\n", "set bootdelay 0\n", "set silent '1'\n",
                                                  "save\n", "reset\n"};
constexpr int kProductModePauses[] = {100, 100, 100, 1000, 100};

constexpr const char* kUpdaterBanner = "QuelLis Updating";
constexpr const char* kBootLoaderBanner = "MX35 U-Boot";
constexpr const char* kUpgradeSucceed = "upgrade succeed";
constexpr const char* kUpgradeFailed = "upgrade failed";

constexpr int kBootWaitPasses = 3000;  // the wait gives up on pass 3001
constexpr int kVerdictBudget = 480000;
constexpr int kPauseSliceMs = 50;  // a long pause notices a stop request this often

void DefaultProcessExit(int code) {
    std::exit(code);
}
std::atomic<CQX_Config_Thread_Zephra_As_Slave::ProcessExit> gProcessExit{&DefaultProcessExit};

// The bytes a read delivered, up to the first zero byte: boards pad with zeros.
std::string_view ChunkOf(const uint8_t* buffer, int n) {
    const char* text = reinterpret_cast<const char*>(buffer);
    const void* zero = std::memchr(text, 0, static_cast<size_t>(n));
    return {text, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text)
                                  : static_cast<size_t>(n)};
}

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
    std::FILE* file = nullptr;
    uint64_t size = 0;
    std::vector<uint8_t> image;
};

CQX_Config_Thread_Zephra_As_Slave::ProcessExit CQX_Config_Thread_Zephra_As_Slave::SetProcessExit(
    ProcessExit exitFn) {
    return gProcessExit.exchange(exitFn != nullptr ? exitFn : &DefaultProcessExit);
}

int32_t CQX_Config_Thread_Zephra_As_Slave::EstimateDownloadMinutes(uint64_t size,
                                                                   uint32_t downloadBaud) {
    const uint32_t speedup = downloadBaud / 115200U;
    const uint64_t minutes = speedup == 0 ? size / 8192 / 60 : size / 8192 / 60 / speedup;
    return static_cast<int32_t>(minutes) + 1;
}

void CQX_Config_Thread_Zephra_As_Slave::ShowAndLog(const std::string& text) {
    ShowLine(text);
    LogOnly(text);
}

void CQX_Config_Thread_Zephra_As_Slave::LogOnly(const std::string& text) {
    if (log != nullptr) {
        log->WriteLine(text);
    }
}

bool CQX_Config_Thread_Zephra_As_Slave::Pause(int ms) {
    Sleeper& sleeper = CurrentSleeper();
    while (ms > 0) {
        if (StopRequested()) {
            return false;
        }
        const int slice = ms < kPauseSliceMs ? ms : kPauseSliceMs;
        sleeper.SleepMs(slice);
        ms -= slice;
    }
    return !StopRequested();
}

void CQX_Config_Thread_Zephra_As_Slave::Rest(bool quiet, int ms) {
    // After a quiet poll the pause ends as soon as the board speaks, so an answer is
    // taken at once; after a poll that brought bytes it runs in full, so a board that
    // keeps talking cannot use up a pass budget faster than the pauses count.
    if (quiet) {
        driver->PauseForInput(ms);
    } else {
        CurrentSleeper().SleepMs(ms);
    }
}

void CQX_Config_Thread_Zephra_As_Slave::RunUpgrade() {
    if (settings.linkType == kLinkCom) {
        RunSerial();
    } else if (settings.linkType == kLinkTcp) {
        RunTcp();
    } else {
        ShowMessageBox(kUnsupportedLink);
        gProcessExit.load()(0);
    }
}

void CQX_Config_Thread_Zephra_As_Slave::RunSerial() {
    SerialRun run;
    bool succeeded = false;
    try {
        succeeded = RunSerialSteps(run);
    } catch (const QX_Exception& e) {
        // The serial link failed under the engine; report it like any other failure.
        StopFollowing();
        ShowAndLog(WithoutTrailingBreak(e.text));
    }
    if (!succeeded) {
        SerialFailureEnd(run);
    }
}

bool CQX_Config_Thread_Zephra_As_Slave::RunSerialSteps(SerialRun& run) {
    followXmodem = 0;
    SetBarColour(kBarBlue);
    const ProductInfo* product = settings.product;
    if (product == nullptr) {
        return false;
    }
    if (product->userBaud) {
        ShowAndLog("使用用户指定的波特率!");
    }

    SerialConfig config;
    SetPortName(config, settings.comPort);
    config.baudRate = static_cast<uint32_t>(product->commBaud);
    config.byteSize = 8;
    config.stopBits = 0;
    config.parity = 0;
    driver = CreateSerialDriver(config);
    if (driver == nullptr) {
        LogOnly(Format("初始化串口:%s失败!", settings.comPort.c_str()));
        return false;
    }
    driver->SetStopFlag(&stop_);
    if (driver->Open() == 0) {
        const std::string line =
            Format("打开串口:%s失败, 请重新选择串口 !", settings.comPort.c_str());
        LogOnly(line);
        ShowLine(line);
        return false;
    }
    LogOnly(Format("打开串口:%s成功!", settings.comPort.c_str()));

    progressMax = 0;
    // Paths are bytes on this system: the UTF-8 path is opened as it stands.
    run.file = std::fopen(settings.packagePath.c_str(), "rb");
    if (run.file == nullptr) {
        ShowAndLog(Format("打开文件%s失败!", settings.packagePath.c_str()));
        return false;
    }
    std::fseek(run.file, 0, SEEK_END);
    const off_t end = ftello(run.file);
    std::fseek(run.file, 0, SEEK_SET);
    run.size = end > 0 ? static_cast<uint64_t>(end) : 0;
    if (run.size <= 48) {
        LogOnly("Firmware文件内容为空!");
        return false;
    }
    SetProgressRange(static_cast<int32_t>(run.size / 10240 + 1));
    SetProgressPos(0);

    // XmodemSend takes a signed 32-bit length: a larger file cannot be sent whole.
    bool readOk = run.size <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    if (readOk) {
        try {
            run.image.resize(run.size);
            readOk = std::fread(run.image.data(), 1, run.size, run.file) == run.size;
        } catch (const std::bad_alloc&) {
            readOk = false;
        }
    }
    if (!readOk) {
        LogOnly("文件读取出错!");
        ShowLine("文件读取出错!");
        return false;
    }
    LogOnly("文件读取正确!");
    ShowLine("文件读取正确!");

    driver->IoControl(kIoPurge, kPurgeRxClear);
    driver->IoControl(kIoPurge, kPurgeTxClear);
    if (!Pause(1000)) {
        return false;
    }

    auto write = [this](std::string_view word) {
        driver->Write(reinterpret_cast<const uint8_t*>(word.data()),
                      static_cast<uint32_t>(word.size()));
    };
    if (settings.autoRestart) {
        LogOnly("正在自动重启板卡");
        ShowLine("正在自动重启板卡!");
        write(kUnlogall);
        if (!Pause(2000)) {
            return false;
        }
        write(kResetCrLf);
        CurrentSleeper().SleepMs(1);
        write(kResetCrLf);
        CurrentSleeper().SleepMs(1);
        write(kResetCrLf);
    } else {
        LogOnly("请对板卡重新上电......");
        ShowLine("请对板卡重新上电......");
    }
    driver->IoControl(kIoSetBaud, product->downloadBaud);

    // Boot wait: keep "@@@@@@" flowing while the line is quiet so the boot loader
    // sees it early, and look for the updater's banner in everything received.
    received.clear();
    int passes = 0;
    bool bootLoaderSetUp = false;
    for (;;) {
        if (StopRequested()) {
            return false;
        }
        std::memset(readBuffer, 0, sizeof readBuffer);
        const int n = driver->Read(readBuffer, sizeof readBuffer);
        const bool quiet = n <= 0;
        if (quiet) {
            write(kWakeUp);
        } else {
            const std::string_view chunk = ChunkOf(readBuffer, n);
            received.append(chunk);
            LogOnly(DecodeLocaleText(chunk));
            std::memset(readBuffer, 0, sizeof readBuffer);
            if (Contains(received, kUpdaterBanner)) {
                break;
            }
            if (Contains(received, kBootLoaderBanner) && !bootLoaderSetUp) {
                ShowAndLog("板卡为非产品模式,正在设置产品模式!");
                for (size_t i = 0; i < std::size(kProductModeLines); ++i) {
                    write(kProductModeLines[i]);
                    if (!Pause(kProductModePauses[i])) {
                        return false;
                    }
                }
                passes = 0;
                bootLoaderSetUp = true;
            }
        }
        Rest(quiet, 5);
        if (++passes > kBootWaitPasses) {
            ShowAndLog("进入升级状态未成功，请手动重启板卡，然后点击开始升级!");
            return false;
        }
    }

    ShowAndLog("板卡确认为产品模式,准备传输升级包!");
    received.clear();
    if (!Pause(1000)) {
        return false;
    }

    ShowAndLog(
        Format("下载升级包大约需要 %d 分钟 !",
               EstimateDownloadMinutes(run.size, static_cast<uint32_t>(product->downloadBaud))));
    ShowAndLog("下载升级包进行中, 请耐心等待......");

    progressMax = static_cast<int32_t>(run.size / 1024);
    SetProgressRange(progressMax);
    SetProgressPos(0);
    followXmodem = 1;
    progressTimer = new (std::nothrow) PeriodicTimer([this] { FollowXmodemProgress(); });
    if (progressTimer == nullptr || !progressTimer->Start()) {
        StopFollowing();
        LogOnly("启动Timer失败");
        ShowLine("启动Timer失败");
        return false;
    }

    int32_t sent = 0;
    try {
        sent = driver->XmodemSend(nullptr, run.image.data(), static_cast<int32_t>(run.size));
    } catch (...) {
        StopFollowing();
        throw;
    }
    StopFollowing();
    if (sent < 0) {
        LogOnly("下载升级包失败!");
        ShowLine("下载升级包失败!");
        return false;
    }

    LogOnly("下载升级包完成!");
    ShowLine("下载升级包完成!");
    LogOnly("板卡内部固件更新中,大概需要1-3分钟,请不要断电!");
    ShowLine("板卡内部固件更新中,大概需要1-3分钟,请不要断电!");
    const int verdict = WaitForBoardWord(kUpgradeSucceed, kUpgradeFailed, kVerdictBudget, true);
    if (StopRequested() && verdict != 1) {
        return false;
    }
    if (verdict == -1) {
        LogOnly("查询升级后状态超时!");
        ShowLine("查询升级后状态超时!");
        return false;
    }
    if (verdict == 0) {
        LogOnly("查询升级后状态为失败!");
        ShowLine("查询升级后状态为失败!");
        return false;
    }
    LogOnly("板卡升级成功!");
    ShowLine("板卡升级成功!");

    // Success end.
    run.image.clear();
    run.image.shrink_to_fit();
    received.clear();
    std::memset(readBuffer, 0, sizeof readBuffer);
    std::fclose(run.file);
    run.file = nullptr;
    SetProgressPos(progressMax);
    PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStop);
    ReleaseDriver(driver);
    // Last, so that an owner who posts a quit on seeing the end queues it behind the
    // stop command.
    MarkRunEnded(true);
    return true;
}

void CQX_Config_Thread_Zephra_As_Slave::SerialFailureEnd(SerialRun& run) {
    StopFollowing();
    run.image.clear();
    run.image.shrink_to_fit();
    received.clear();
    std::memset(readBuffer, 0, sizeof readBuffer);
    if (run.file != nullptr) {
        std::fclose(run.file);
        run.file = nullptr;
    }
    ShowAndLog("升级失败!");
    SetBarColour(kBarRed);
    ReleaseDriver(driver);
    PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStop);
    MarkRunEnded(false);
}

int CQX_Config_Thread_Zephra_As_Slave::WaitForBoardWord(const char* okWord, const char* failWord,
                                                        int budgetMs, bool checkFail) {
    received.clear();
    for (;;) {
        std::memset(readBuffer, 0, sizeof readBuffer);
        const int n = driver->Read(readBuffer, sizeof readBuffer);
        const bool quiet = n <= 0;
        if (!quiet) {
            const std::string_view chunk = ChunkOf(readBuffer, n);
            received.append(chunk);
            // The chunk views readBuffer: log it before the buffer is cleared.
            LogOnly(DecodeLocaleText(chunk));
            std::memset(readBuffer, 0, sizeof readBuffer);
        }
        if (Contains(received, okWord)) {
            received.clear();
            return 1;
        }
        if (checkFail && Contains(received, failWord)) {
            received.clear();
            return 0;
        }
        if (StopRequested()) {
            received.clear();
            return -1;
        }
        if (budgetMs > 0) {
            budgetMs -= 10;
            if (budgetMs <= 0) {
                received.clear();
                return -1;
            }
        }
        Rest(quiet, 10);
    }
}

}  // namespace qxv
