// The master worker and its engine: daemon program and modules by XMODEM over one
// serial port, with a line-based dialogue of command and response words.

#include "engines/master_engine.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

#include "core/report_target.h"
#include "core/text.h"
#include "package/module_chain.h"
#include "package/package_file.h"
#include "package/package_format.h"
#include "package/product.h"
#include "serial/serial_driver.h"

namespace qxv {

namespace {

constexpr int32_t kProgressUnit = 10240;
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

// What an XMODEM transfer of length bytes carries: whole blocks, and one more when the
// length is a whole number of blocks.
int64_t XmodemBytes(uint64_t length) {
    return static_cast<int64_t>(length / 1024 + 1) * 1024;
}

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
    PackageFile file;
    ModuleChain chain{file};
    int64_t bodySize = 0;  // L: everything after the package header
    ChainEntry daemon;
    std::vector<uint8_t> data;

    void Release() {
        file.Close();
        std::vector<uint8_t>().swap(data);
    }
};

CQX_Config_Thread_Zephra_As_Master::CQX_Config_Thread_Zephra_As_Master() = default;

CQX_Config_Thread_Zephra_As_Master::~CQX_Config_Thread_Zephra_As_Master() {
    // The thread may still be in a run that uses the link: it has to end first.
    PostQuit();
    Join();
}

void CQX_Config_Thread_Zephra_As_Master::ReleaseRunResources() {
    link.Release();
}

int CQX_Config_Thread_Zephra_As_Master::WaitResponse(const char* goodWord, const char* errorWord,
                                                     int budgetMs, bool useErrorWord,
                                                     std::string* text) {
    switch (link.WaitFor(goodWord, useErrorWord ? errorWord : nullptr, budgetMs, nullptr, text)) {
        case Heard::kOk:
            return 1;
        case Heard::kFail:
            return 0;
        case Heard::kNothing:
        case Heard::kStopped:
            break;
    }
    if (text != nullptr) {
        text->clear();
    }
    return -1;
}

bool CQX_Config_Thread_Zephra_As_Master::RunUpgrade() {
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
        ShowAndLog(text);
        Fail(RunStep::kLinkLost);
    } catch (const std::exception& e) {
        ShowAndLog(e.what());
        Fail(RunStep::kReadPackage);
    }
    run.Release();
    if (ok) {
        ShowAndLog("升级成功完成!");
        SetProgressPos(static_cast<int32_t>(run.bodySize / kProgressUnit + 1));
    } else {
        ShowAndLog("升级失败!");
        SetBarColour(kBarRed);
    }
    return ok;
}

bool CQX_Config_Thread_Zephra_As_Master::RunSteps(MasterRun& run) {
    SetBarColour(kBarBlue);
    if (settings.product->userBaud) {
        ShowAndLog("使用用户指定的波特率!");
    }
    return OpenPort() && LoadDaemon(run) && SendDaemon(run) && CheckDaemon() && CheckProduct() &&
           SendModules(run) && ResetBoard();
}

bool CQX_Config_Thread_Zephra_As_Master::OpenPort() {
    EnterStep(RunStep::kOpenPort);
    const char* port = settings.comPort.c_str();
    const LinkOpenResult opened =
        link.Open(settings.comPort, static_cast<uint32_t>(settings.product->commBaud));
    if (!opened.created) {
        ShowAndLog(Format("初始化串口:%s失败, 请重新选择串口 !", port));
        return Fail(RunStep::kOpenPort);
    }
    if (!opened.opened) {
        NotePortError(opened.errorCode, opened.systemText);
        ShowAndLog(Format("打开串口:%s失败, 请重新选择串口 !", port));
        return Fail(RunStep::kOpenPort);
    }
    ShowAndLog(Format("打开串口:%s成功!", port));
    return true;
}

bool CQX_Config_Thread_Zephra_As_Master::LoadDaemon(MasterRun& run) {
    EnterStep(RunStep::kReadPackage);
    if (!run.file.Open(settings.packagePath)) {
        if (run.file.OutOfFiles()) {
            NoteTooManyOpenFiles();
        }
        ShowAndLog(Format("failed to open %s\n", settings.packagePath.c_str()));
        return Fail(RunStep::kReadPackage);
    }
    run.bodySize = static_cast<int64_t>(run.file.Size()) - static_cast<int64_t>(FW_PKG_HEAD::kSize);
    if (run.bodySize <= 0) {
        LogLine("Firmware文件内容为空!");
        return Fail(RunStep::kReadPackage);
    }
    SetProgressRange(static_cast<int32_t>(run.bodySize / kProgressUnit + 1));
    SetProgressPos(0);

    if (!run.chain.Daemon(run.daemon)) {
        ShowAndLog(kMsgReadError);
        return Fail(RunStep::kReadPackage);
    }
    run.data.resize(static_cast<size_t>(run.daemon.length));
    if (!run.file.ReadExactly(run.daemon.dataOffset, run.data)) {
        ShowAndLog(kMsgReadError);
        return Fail(RunStep::kReadPackage);
    }
    MutableMeter().bytesTotal = TransferTotal(run);
    return true;
}

// What the daemon program and every module carry on the wire, read from their records
// only; a chain that breaks off counts as far as it goes (the run will fail there).
int64_t CQX_Config_Thread_Zephra_As_Master::TransferTotal(MasterRun& run) {
    ModuleChain chain(run.file);
    ChainEntry entry;
    if (!chain.Daemon(entry)) {
        return 0;
    }
    int64_t total = XmodemBytes(entry.length);
    while (!entry.last && chain.Next(entry)) {
        total += XmodemBytes(entry.length);
    }
    return total;
}

bool CQX_Config_Thread_Zephra_As_Master::SendDaemon(MasterRun& run) {
    EnterStep(RunStep::kBootPrompt);
    ShowAndLog("请复位接收机......");
    if (WaitResponse(kBootPrompt, nullptr, kBootBudgetMs, false, nullptr) != 1) {
        NoteWaitBudget(kBootBudgetMs);
        return Fail(RunStep::kBootPrompt);
    }
    EnterStep(RunStep::kSendDaemon);
    ShowAndLog("开始下载守护程序......");
    if (Send(run.data) < 0) {
        ShowAndLog("下载守护程序失败!");
        return Fail(RunStep::kSendDaemon);
    }
    ShowAndLog("下载守护程序成功!");
    return true;
}

int32_t CQX_Config_Thread_Zephra_As_Master::Send(const std::vector<uint8_t>& image) {
    TransferTiming timing(*this);
    return link.Driver()->XmodemSend(nullptr, image.data(), static_cast<int32_t>(image.size()));
}

bool CQX_Config_Thread_Zephra_As_Master::CheckDaemon() {
    EnterStep(RunStep::kDaemonCheck);
    if (!link.Say(kCmdEnter)) {
        NoteUnwrittenCommand(kCmdEnter);
        ShowAndLog("查询守护程序状态失败!");
        return Fail(RunStep::kDaemonCheck);
    }
    if (WaitResponse(kRspEnterOk, nullptr, kAnswerBudgetMs, false, nullptr) != 1) {
        NoteWaitBudget(kAnswerBudgetMs);
        ShowAndLog("守护程序状态错误!");
        return Fail(RunStep::kDaemonCheck);
    }
    ShowAndLog("守护程序状态正常......");
    return true;
}

bool CQX_Config_Thread_Zephra_As_Master::CheckProduct() {
    EnterStep(RunStep::kProductCheck);
    const std::string& model = settings.product->model;
    if (model == kUncheckedModel) {
        LogLine("Firmware 产品名称: KA731 ! ");
        return true;
    }
    for (int queries = 0;;) {
        if (!link.Say(kCmdVersion)) {
            NoteUnwrittenCommand(kCmdVersion);
            ShowAndLog("发送版本查询命令失败!");
            return Fail(RunStep::kProductCheck);
        }
        ShowAndLog("发送版本查询命令成功!");
        std::string reply;
        const int answer =
            WaitResponse(kRspVersionOk, kRspVersionErr, kAnswerBudgetMs, true, &reply);
        if (answer != 1) {
            if (answer < 0) {
                NoteWaitBudget(kAnswerBudgetMs);
            }
            ShowAndLog("读取版本查询结果失败!");
            return Fail(RunStep::kProductCheck);
        }
        const std::string board = BoardNameOf(reply);
        if (board == "RD") {
            LogLine(Format("板卡产品名称: %s !", board.c_str()));
            return true;
        }
        if (board == "Reserved") {
            NoteProducts(model, board);
            LogLine(Format("板卡产品名称: %s !", board.c_str()));
            return Fail(RunStep::kProductCheck);
        }
        if (board == model) {
            return true;
        }
        if (++queries >= kMaxVersionQueries) {
            NoteProducts(model, board);
            LogLine(
                Format("Firmware file product name : %s, device product name : ", model.c_str()) +
                board);
            ShowAndLog("产品名称验证失败, 请重新选择升级包文件!");
            return Fail(RunStep::kProductCheck);
        }
        LogLine("重新 进行版本信息验证 !");
        if (!link.Pause(kVersionPauseMs)) {
            return Fail(RunStep::kProductCheck);
        }
    }
}

bool CQX_Config_Thread_Zephra_As_Master::SendModules(MasterRun& run) {
    for (bool last = false; !last;) {
        if (!SendModule(run, &last)) {
            return false;
        }
    }
    return true;
}

bool CQX_Config_Thread_Zephra_As_Master::SendModule(MasterRun& run, bool* last) {
    EnterStep(RunStep::kSendModule);
    ShowAndLog("产品名称验证成功!");
    std::vector<uint8_t>().swap(run.data);
    ChainEntry module;
    if (!run.chain.Next(module)) {
        ShowAndLog(kMsgReadError);
        return Fail(RunStep::kReadPackage);
    }
    run.data.resize(static_cast<size_t>(module.length));
    if (!run.file.ReadExactly(module.dataOffset, run.data)) {
        ShowAndLog(kMsgReadError);
        return Fail(RunStep::kReadPackage);
    }

    const std::string load =
        Format("qxcmd_d1_load %d %d\n", static_cast<int32_t>(module.head.Load_Param),
               static_cast<int32_t>(module.head.Module_Size));
    if (!link.Say(load)) {
        NoteUnwrittenCommand(load);
        ShowAndLog("发送下载命令失败!");
        return Fail(RunStep::kSendModule);
    }
    ShowAndLog("发送下载命令成功!");
    ShowAndLog(
        Format("开始下载模块%s ......", DecodeLocaleText(module.head.ModuleNameBytes()).c_str()));
    if (Send(run.data) < 0) {
        ShowAndLog("下载Image失败!");
        return Fail(RunStep::kSendModule);
    }
    ShowAndLog("下载Image成功!");
    EnterStep(RunStep::kModuleAnswer);
    if (WaitResponse(kRspLoadOk, nullptr, kAnswerBudgetMs, false, nullptr) != 1) {
        NoteWaitBudget(kAnswerBudgetMs);
        ShowAndLog("查询接收机下载状态失败!");
        return Fail(RunStep::kModuleAnswer);
    }
    ShowAndLog("查询接收机下载状态成功!");
    SetProgressPos(static_cast<int32_t>((module.dataOffset + module.length) / kProgressUnit));
    *last = module.last;
    return true;
}

bool CQX_Config_Thread_Zephra_As_Master::ResetBoard() {
    EnterStep(RunStep::kResetBoard);
    if (!link.Say(kCmdReset)) {
        NoteUnwrittenCommand(kCmdReset);
        ShowAndLog("发送复位命令失败!");
        return Fail(RunStep::kResetBoard);
    }
    ShowAndLog("发送复位命令成功!");
    if (WaitResponse(kRspResetOk, nullptr, kAnswerBudgetMs, false, nullptr) != 1) {
        NoteWaitBudget(kAnswerBudgetMs);
        ShowAndLog("查询接收机复位状态失败!");
        return Fail(RunStep::kResetBoard);
    }
    return true;
}

}  // namespace qxv
