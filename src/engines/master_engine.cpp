// The master worker and its engine: daemon program and modules by XMODEM over one
// serial port, with a line-based dialogue of command and response words.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "core/report_target.h"
#include "core/run_log.h"
#include "core/sleeper.h"
#include "core/text.h"
#include "engines/upgrade_worker.h"
#include "package/package_format.h"
#include "package/product.h"
#include "package/validate.h"
#include "serial/serial_driver.h"

namespace qxv {

namespace {

constexpr int32_t kProgressUnit = 10240;
constexpr int kPollMs = 10;
constexpr int kBootBudgetMs = 100000;
constexpr int kAnswerBudgetMs = 10000;
constexpr int kMaxVersionQueries = 6;
constexpr int kVersionPauseMs = 1000;

// The one model whose boards are not asked for their product name.
constexpr const char* kUncheckedModel = "KA731";

constexpr const char* kBootPrompt = "10C";
constexpr const char* kCmdEnter = "qxcmd_d1_enter\n";
constexpr const char* kRspEnterOk = "qxrsp_d2_enter_ok";
constexpr const char* kCmdVersion = "qxcmd_d1_ver\n";
constexpr const char* kRspVersionOk = "qxrsp_d2_ver_ok,";
constexpr const char* kRspVersionErr = "qxrsp_d2_ver_err,";
constexpr const char* kRspLoadOk = "qxrsp_d2_load_ok";
constexpr const char* kCmdReset = "qxcmd_d1_reset\n";
constexpr const char* kRspResetOk = "qxrsp_d2_reset_ok";

constexpr const char* kMsgReadError = "文件读取出错!";

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The board's product name in a version reply: everything after the first comma, line
// feeds removed (a carriage return stays and makes the name differ).
std::string BoardNameOf(const std::string& reply) {
    const size_t comma = reply.find(',');
    std::string raw = comma == std::string::npos ? std::string() : reply.substr(comma + 1);
    raw.erase(std::remove(raw.begin(), raw.end(), '\n'), raw.end());
    return DecodeLocaleText(raw);
}

}  // namespace

struct CQX_Config_Thread_Zephra_As_Master::MasterRun {
    std::unique_ptr<std::FILE, FileCloser> file;
    int64_t fileSize = 0;
    int64_t bodySize = 0;  // L: everything after the package header
    int64_t position = 0;  // file offset of the next module record
    std::vector<uint8_t> data;

    void Release() {
        file.reset();
        std::vector<uint8_t>().swap(data);
    }
};

CQX_Config_Thread_Zephra_As_Master::CQX_Config_Thread_Zephra_As_Master() = default;

CQX_Config_Thread_Zephra_As_Master::~CQX_Config_Thread_Zephra_As_Master() {
    // The thread may still be in a run that uses the driver: it has to end first.
    PostQuit();
    Join();
    ReleaseDriver(driver);
}

void CQX_Config_Thread_Zephra_As_Master::ReleaseRunResources() {
    ReleaseDriver(driver);
}

void CQX_Config_Thread_Zephra_As_Master::Report(const std::string& text) {
    ShowLine(text);
    LogOnly(text);
}

void CQX_Config_Thread_Zephra_As_Master::LogOnly(const std::string& text) {
    // The log is taken when the thread initialises; a run outside a thread uses it too.
    (log != nullptr ? *log : RunLog::Instance()).WriteLine(text);
}

bool CQX_Config_Thread_Zephra_As_Master::Pause(int ms) {
    // In slices, so that a stop request is noticed within one poll.
    for (int left = ms; left > 0; left -= kPollMs) {
        if (StopRequested()) {
            return false;
        }
        CurrentSleeper().SleepMs(std::min(left, kPollMs));
    }
    return !StopRequested();
}

bool CQX_Config_Thread_Zephra_As_Master::WriteWord(const char* word) {
    return driver->Write(reinterpret_cast<const uint8_t*>(word),
                         static_cast<uint32_t>(std::strlen(word))) != 0;
}

int CQX_Config_Thread_Zephra_As_Master::WaitResponse(const char* goodWord, const char* errorWord,
                                                     int budgetMs, bool useErrorWord,
                                                     std::string* text) {
    received.clear();
    for (;;) {
        if (StopRequested()) {
            received.clear();
            return -1;
        }
        std::memset(readBuffer, 0, sizeof readBuffer);
        const int n = driver->Read(readBuffer, sizeof readBuffer);
        if (n > 0) {
            const char* chunk = reinterpret_cast<const char*>(readBuffer);
            received.append(chunk, strnlen(chunk, static_cast<size_t>(n)));
            int status = -2;
            if (received.find(goodWord) != std::string::npos) {
                status = 1;
            } else if (useErrorWord && errorWord != nullptr &&
                       received.find(errorWord) != std::string::npos) {
                status = 0;
            }
            if (status != -2) {
                if (text != nullptr) {
                    *text = received;
                }
                received.clear();
                return status;
            }
        }
        if (budgetMs > 0) {
            budgetMs -= kPollMs;
            if (budgetMs <= 0) {
                received.clear();
                return -1;
            }
        }
        // After bytes came, a full pause lets the rest of the answer arrive before the
        // next read; an empty pass waits for input and ends as soon as some arrives.
        if (n > 0) {
            CurrentSleeper().SleepMs(kPollMs);
        } else {
            driver->PauseForInput(kPollMs);
        }
    }
}

void CQX_Config_Thread_Zephra_As_Master::RunUpgrade() {
    MasterRun run;
    bool ok = false;
    try {
        ok = RunSteps(run);
    } catch (const QX_Exception& e) {
        // A serial failure in the middle of the dialogue: its text, then the failure
        // ending; the stop command releases the driver.
        std::string text = e.text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        Report(text);
    } catch (const std::exception& e) {
        Report(e.what());
    }
    run.Release();
    if (ok) {
        Report("升级成功完成!");
        SetProgressPos(static_cast<int32_t>(run.bodySize / kProgressUnit + 1));
    } else {
        Report("升级失败!");
        SetBarColour(kBarRed);
    }
    // The stop command first: an owner that posts a quit on seeing the end queues it
    // behind the stop command.
    PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStop, 0);
    MarkRunEnded(ok);
}

bool CQX_Config_Thread_Zephra_As_Master::RunSteps(MasterRun& run) {
    const ProductInfo& product = *settings.product;
    const char* port = settings.comPort.c_str();

    SetBarColour(kBarBlue);
    if (product.userBaud) {
        Report("使用用户指定的波特率!");
    }

    SerialConfig config;
    SetPortName(config, settings.comPort);
    config.baudRate = static_cast<uint32_t>(product.commBaud);
    config.byteSize = 8;
    config.parity = 0;
    config.stopBits = 0;
    driver = CreateSerialDriver(config);
    if (driver == nullptr) {
        Report(Format("初始化串口:%s失败, 请重新选择串口 !", port));
        return false;
    }
    driver->SetStopFlag(&stop_);
    if (driver->Open() == 0) {
        Report(Format("打开串口:%s失败, 请重新选择串口 !", port));
        return false;
    }
    Report(Format("打开串口:%s成功!", port));

    // Paths are bytes on this system: the UTF-8 path is opened as it stands.
    run.file.reset(std::fopen(settings.packagePath.c_str(), "rb"));
    if (!run.file) {
        Report(Format("failed to open %s\n", settings.packagePath.c_str()));
        return false;
    }
    run.fileSize = FileLength(run.file.get());
    run.bodySize = run.fileSize - static_cast<int64_t>(FW_PKG_HEAD::kSize);
    if (run.bodySize <= 0) {
        LogOnly("Firmware文件内容为空!");
        return false;
    }
    SetProgressRange(static_cast<int32_t>(run.bodySize / kProgressUnit + 1));
    SetProgressPos(0);

    // The daemon program: only its record's End_Offset counts.
    uint8_t raw[FW_MODULE_HEAD::kSize] = {};
    if (std::fseek(run.file.get(), static_cast<long>(FW_PKG_HEAD::kSize), SEEK_SET) != 0 ||
        std::fread(raw, 1, sizeof raw, run.file.get()) != sizeof raw) {
        Report(kMsgReadError);
        return false;
    }
    const int64_t daemonEnd = FW_MODULE_HEAD::Parse(raw).End_Offset;
    const int64_t daemonSize = daemonEnd - static_cast<int64_t>(kDaemonDataOffset);
    if (daemonSize < 0 || daemonEnd > run.fileSize || daemonSize > INT32_MAX) {
        Report(kMsgReadError);
        return false;
    }
    run.data.resize(static_cast<size_t>(daemonSize));
    const size_t got = std::fread(run.data.data(), 1, run.data.size(), run.file.get());
    if (got < run.data.size() && !std::feof(run.file.get())) {
        Report(kMsgReadError);
        return false;
    }
    run.position = daemonEnd;

    Report("请复位接收机......");
    if (WaitResponse(kBootPrompt, nullptr, kBootBudgetMs, false, nullptr) != 1) {
        return false;
    }
    Report("开始下载守护程序......");
    if (driver->XmodemSend(nullptr, run.data.data(), static_cast<int32_t>(daemonSize)) < 0) {
        Report("下载守护程序失败!");
        return false;
    }
    Report("下载守护程序成功!");

    return CheckDaemon() && CheckProduct() && SendModules(run) && ResetBoard();
}

bool CQX_Config_Thread_Zephra_As_Master::CheckDaemon() {
    received.clear();
    if (!WriteWord(kCmdEnter)) {
        Report("查询守护程序状态失败!");
        return false;
    }
    if (WaitResponse(kRspEnterOk, nullptr, kAnswerBudgetMs, false, nullptr) != 1) {
        Report("守护程序状态错误!");
        return false;
    }
    Report("守护程序状态正常......");
    return true;
}

bool CQX_Config_Thread_Zephra_As_Master::CheckProduct() {
    const std::string& model = settings.product->model;
    if (model == kUncheckedModel) {
        LogOnly("Firmware 产品名称: KA731 ! ");
        return true;
    }
    for (int queries = 0;;) {
        received.clear();
        if (!WriteWord(kCmdVersion)) {
            Report("发送版本查询命令失败!");
            return false;
        }
        Report("发送版本查询命令成功!");
        std::string reply;
        if (WaitResponse(kRspVersionOk, kRspVersionErr, kAnswerBudgetMs, true, &reply) != 1) {
            Report("读取版本查询结果失败!");
            return false;
        }
        const std::string board = BoardNameOf(reply);
        if (board == "RD") {
            LogOnly(Format("板卡产品名称: %s !", board.c_str()));
            return true;
        }
        if (board == "Reserved") {
            LogOnly(Format("板卡产品名称: %s !", board.c_str()));
            return false;
        }
        if (board == model) {
            return true;
        }
        if (++queries >= kMaxVersionQueries) {
            LogOnly(
                Format("Firmware file product name : %s, device product name : ", model.c_str()) +
                board);
            Report("产品名称验证失败, 请重新选择升级包文件!");
            return false;
        }
        LogOnly("重新 进行版本信息验证 !");
        if (!Pause(kVersionPauseMs)) {
            return false;
        }
    }
}

bool CQX_Config_Thread_Zephra_As_Master::SendModules(MasterRun& run) {
    for (;;) {
        Report("产品名称验证成功!");
        uint8_t raw[FW_MODULE_HEAD::kSize] = {};
        std::vector<uint8_t>().swap(run.data);
        const size_t headRead = std::fread(raw, 1, sizeof raw, run.file.get());
        const FW_MODULE_HEAD head = FW_MODULE_HEAD::Parse(raw);
        if (headRead < sizeof raw || head.Head_Size != FW_MODULE_HEAD::kHeadSize) {
            Report(kMsgReadError);
            return false;
        }
        const int64_t dataStart = run.position + static_cast<int64_t>(FW_MODULE_HEAD::kSize);
        const int64_t length = head.End_Offset != 0
                                   ? static_cast<int64_t>(head.End_Offset) - dataStart
                                   : static_cast<int64_t>(head.Module_Size);
        run.position = dataStart;
        // Checked before anything is allocated: a broken record cannot ask for more
        // memory than the file could fill.
        if (length < 0 || length > run.fileSize - run.position || length > INT32_MAX) {
            Report(kMsgReadError);
            return false;
        }
        run.data.resize(static_cast<size_t>(length));
        const size_t got = std::fread(run.data.data(), 1, run.data.size(), run.file.get());
        if (got < run.data.size() && !std::feof(run.file.get())) {
            Report(kMsgReadError);
            return false;
        }
        run.position += static_cast<int64_t>(got);

        received.clear();
        const std::string load =
            Format("qxcmd_d1_load %d %d\n", static_cast<int32_t>(head.Load_Param),
                   static_cast<int32_t>(head.Module_Size));
        if (!WriteWord(load.c_str())) {
            Report("发送下载命令失败!");
            return false;
        }
        Report("发送下载命令成功!");
        Report(Format("开始下载模块%s ......", DecodeLocaleText(head.ModuleNameBytes()).c_str()));
        if (driver->XmodemSend(nullptr, run.data.data(), static_cast<int32_t>(got)) < 0) {
            Report("下载Image失败!");
            return false;
        }
        Report("下载Image成功!");
        if (WaitResponse(kRspLoadOk, nullptr, kAnswerBudgetMs, false, nullptr) != 1) {
            Report("查询接收机下载状态失败!");
            return false;
        }
        Report("查询接收机下载状态成功!");
        SetProgressPos(static_cast<int32_t>(run.position / kProgressUnit));
        if (head.End_Offset == 0) {
            return true;
        }
    }
}

bool CQX_Config_Thread_Zephra_As_Master::ResetBoard() {
    if (!WriteWord(kCmdReset)) {
        Report("发送复位命令失败!");
        return false;
    }
    Report("发送复位命令成功!");
    if (WaitResponse(kRspResetOk, nullptr, kAnswerBudgetMs, false, nullptr) != 1) {
        Report("查询接收机复位状态失败!");
        return false;
    }
    return true;
}

}  // namespace qxv
