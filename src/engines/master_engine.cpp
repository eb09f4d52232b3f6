// The master worker and its engine: daemon program and modules by XMODEM over one
// serial port, with a line-based dialogue of command and response words.

#include "engines/master_engine.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>

#include "core/report_target.h"
#include "core/text.h"
#include "engines/boot_words.h"
#include "engines/run_explanation.h"
#include "engines/run_package.h"
#include "package/module_chain.h"
#include "package/package_format.h"
#include "package/package_image.h"
#include "package/product.h"
#include "serial/serial_driver.h"

namespace qxv {

namespace {

// Bytes per step of the progress bar. Counting in these steps keeps the range and the positions
// small enough for the int32_t the bar takes.
constexpr int32_t kProgressUnit = 10240;
constexpr int kBootBudgetMs = kResetWaitSeconds * 1000;  // what the reset hint promises
constexpr int kAnswerBudgetMs = 10000;
// Counts replies that name another product. Six such replies have five pauses of kVersionPauseMs
// between them.
constexpr int kMaxVersionQueries = 6;
constexpr int kVersionPauseMs = 1000;

// The one model whose boards are not asked for their product name.
constexpr const char* kUncheckedModel = "KA731";

// The commands carry their own line feed, while the response words are compared without one.
constexpr const char* kCmdEnter = "qxcmd_d1_enter\n";
constexpr const char* kRspEnterOk = "qxrsp_d2_enter_ok";
constexpr const char* kCmdVersion = "qxcmd_d1_ver\n";
constexpr const char* kRspVersionOk = "qxrsp_d2_ver_ok,";
constexpr const char* kRspVersionErr = "qxrsp_d2_ver_err,";
constexpr const char* kRspLoadOk = "qxrsp_d2_load_ok";
constexpr const char* kCmdReset = "qxcmd_d1_reset\n";
constexpr const char* kRspResetOk = "qxrsp_d2_reset_ok";

// What an XMODEM transfer of length bytes carries: whole blocks, and one more when the
// length is a whole number of blocks.
int64_t XmodemBytes(uint64_t length) {
    // 1000 bytes make 1000 / 1024 + 1 = 1 block, or 1024 bytes; exactly 1024 bytes make 2 blocks,
    // or 2048.
    return static_cast<int64_t>(length / 1024 + 1) * 1024;
}

// The board's product name in a version reply: everything after the first comma, line
// feeds removed (a carriage return stays and makes the name differ).
std::string BoardNameOf(const std::string& reply) {
    // "qxrsp_d2_ver_ok,RD\n" gives "RD". Only the first comma splits, so a later one stays in the
    // name, and a reply without a comma gives an empty name instead of the whole reply.
    const size_t comma = reply.find(',');
    std::string raw = comma == std::string::npos ? std::string() : reply.substr(comma + 1);
    raw.erase(std::remove(raw.begin(), raw.end(), '\n'), raw.end());
    return DecodeLocaleText(raw);
}

}  // namespace

// What the steps of one run share. It lives on the stack of RunUpgrade; LoadDaemon fills it and
// the sending steps read it. The chain is built over *package, so package is declared first and is
// destroyed last.
struct CQX_Config_Thread_Zephra_As_Master::MasterRun {
    std::shared_ptr<const PackageImage> package;  // every entry is sent from it
    std::unique_ptr<ModuleChain> chain;
    int64_t bodySize = 0;  // L: everything after the package header
    // Filled by LoadDaemon and sent by SendDaemon, once the board has shown its boot prompt.
    ChainEntry daemon;

    // A view into the image, not a copy: it is valid only while package is held. The entry must
    // lie inside the image, because subspan does not check its bounds.
    std::span<const uint8_t> Data(const ChainEntry& entry) const {
        return package->Bytes().subspan(static_cast<size_t>(entry.dataOffset),
                                        static_cast<size_t>(entry.length));
    }
    // Drops the chain before the image it was built over. bodySize is kept, since RunUpgrade still
    // needs it for the final bar position.
    void Release() {
        chain.reset();
        package.reset();
    }
};

CQX_Config_Thread_Zephra_As_Master::CQX_Config_Thread_Zephra_As_Master() = default;

CQX_Config_Thread_Zephra_As_Master::~CQX_Config_Thread_Zephra_As_Master() {
    // The thread may still be in a run that uses the link: it has to end first.
    PostQuit();
    // The join cannot be left to the base class: link is a member of this class and is destroyed
    // before the base destructor runs.
    Join();
}

void CQX_Config_Thread_Zephra_As_Master::ReleaseRunResources() {
    link.Release();
}

int CQX_Config_Thread_Zephra_As_Master::WaitResponse(const char* goodWord, const char* errorWord,
                                                     int budgetMs, bool useErrorWord,
                                                     std::string* text) {
    // The error word is passed on only when useErrorWord is set. A spent budget and a stop request
    // both end as -1, so callers cannot tell them apart from the result.
    switch (link.WaitFor(goodWord, useErrorWord ? errorWord : nullptr, budgetMs, nullptr, text)) {
        case Heard::kOk:
            return 1;
        case Heard::kFail:
            return 0;
        case Heard::kNothing:
        case Heard::kStopped:
            break;
    }
    // Text collected before a timeout or a stop is discarded, so a caller cannot take half a reply
    // for a whole one.
    if (text != nullptr) {
        text->clear();
    }
    return -1;
}

// Turns each way a run can end into one result. The run state is declared outside the try block,
// so it is released and the closing line is shown after a normal end and after a caught exception
// alike.
bool CQX_Config_Thread_Zephra_As_Master::RunUpgrade() {
    MasterRun run;
    bool ok = false;
    try {
        ok = RunSteps(run);
    } catch (const QX_Exception& e) {
        // A serial failure in the middle of the dialogue: its text, then the failure
        // ending; the stop command releases the driver.
        std::string text = e.text;
        // Only line endings at the end are cut: "lost\r\n" becomes "lost", while breaks inside the
        // text stay.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        ShowAndLog(text);
        // The assignment to ok never happened, so it is still false and the failure ending below
        // follows.
        Fail(RunStep::kLinkLost);
    } catch (const std::exception& e) {
        ShowAndLog(e.what());
        // Any other standard exception counts as a package failure, whichever step it came from.
        Fail(RunStep::kReadPackage);
    }
    run.Release();
    if (ok) {
        ShowAndLog(Say(TextId::kUpgradeDone));
        // This is the upper end of the range set in LoadDaemon. The modules' own positions are
        // rounded down and may stop short of it, so the bar is filled here.
        SetProgressPos(static_cast<int32_t>(run.bodySize / kProgressUnit + 1));
    } else {
        ShowAndLog(Say(TextId::kUpgradeFailed));
        SetBarColour(kBarRed);
    }
    return ok;
}

bool CQX_Config_Thread_Zephra_As_Master::RunSteps(MasterRun& run) {
    SetBarColour(kBarBlue);
    if (settings.product->userBaud) {
        ShowAndLog(Say(TextId::kUserBaud));
    }
    // The order matters and the first false ends the run: the port is opened before the package is
    // read, the daemon must be on the board before CheckDaemon talks to it, and no module is sent
    // until the product check has passed. A step that returns false has already called Fail, so
    // nothing is reported here.
    return OpenPort() && LoadDaemon(run) && SendDaemon(run) && CheckDaemon() && CheckProduct() &&
           SendModules(run) && ResetBoard();
}

bool CQX_Config_Thread_Zephra_As_Master::OpenPort() {
    EnterStep(RunStep::kOpenPort);
    const char* port = settings.comPort.c_str();
    const LinkOpenResult opened =
        link.Open(settings.comPort, static_cast<uint32_t>(settings.product->commBaud));
    // Two failures are kept apart: here the link could not be set up at all, while below the port
    // itself did not open and the system's error code and text are noted.
    if (!opened.created) {
        ShowAndLog(Say(TextId::kPortSetupFailedRetry, port));
        return Fail(RunStep::kOpenPort);
    }
    if (!opened.opened) {
        NotePortError(opened.errorCode, opened.systemText);
        ShowAndLog(Say(TextId::kPortOpenFailed, port));
        return Fail(RunStep::kOpenPort);
    }
    ShowAndLog(Say(TextId::kPortOpened, port));
    return true;
}

bool CQX_Config_Thread_Zephra_As_Master::LoadDaemon(MasterRun& run) {
    EnterStep(RunStep::kReadPackage);
    PackageReadError why;
    run.package = RunPackage(settings, &why);
    // A null package has two causes. A file that could not be opened is reported with its path;
    // anything else is a read error.
    if (run.package == nullptr && NotOpened(why)) {
        if (why.outOfFiles) {
            NoteTooManyOpenFiles();
        }
        ShowAndLog(Format("failed to open %s\n", settings.packagePath.c_str()));
        return Fail(RunStep::kReadPackage);
    }
    if (run.package == nullptr) {
        ShowAndLog(Say(TextId::kFileReadError));
        return Fail(RunStep::kReadPackage);
    }
    run.chain = std::make_unique<ModuleChain>(*run.package);
    // Both sizes are made signed before the subtraction, so a file shorter than the header gives a
    // negative size, caught below, and not a huge unsigned one.
    run.bodySize =
        static_cast<int64_t>(run.package->Size()) - static_cast<int64_t>(FW_PKG_HEAD::kSize);
    if (run.bodySize <= 0) {
        LogLine(Say(TextId::kFirmwareEmpty));
        return Fail(RunStep::kReadPackage);
    }
    // The added 1 covers the last part unit: a body of 1,000,000 bytes gives 1,000,000 / 10240 + 1
    // = 98. It also keeps the range above zero for a body smaller than one unit.
    SetProgressRange(static_cast<int32_t>(run.bodySize / kProgressUnit + 1));
    SetProgressPos(0);

    // The chain keeps every entry inside the image: its data needs no read of its own.
    if (!run.chain->Daemon(run.daemon)) {
        ShowAndLog(Say(TextId::kFileReadError));
        return Fail(RunStep::kReadPackage);
    }
    MutableMeter().bytesTotal = TransferTotal(run);
    return true;
}

// What the daemon program and every module carry on the wire, read from their records
// only; a chain that breaks off counts as far as it goes (the run will fail there).
int64_t CQX_Config_Thread_Zephra_As_Master::TransferTotal(MasterRun& run) {
    // Walks a chain of its own, so the position of run.chain is not moved and SendModule still
    // starts at the first module.
    ModuleChain chain(*run.package);
    ChainEntry entry;
    if (!chain.Daemon(entry)) {
        return 0;
    }
    // Counts whole blocks, not file bytes: a daemon of 1000 bytes and one module of 2048 add up to
    // 1024 + 3072 = 4096.
    int64_t total = XmodemBytes(entry.length);
    while (!entry.last && chain.Next(entry)) {
        total += XmodemBytes(entry.length);
    }
    return total;
}

bool CQX_Config_Thread_Zephra_As_Master::SendDaemon(MasterRun& run) {
    EnterStep(RunStep::kBootPrompt);
    ShowAndLog(Say(TextId::kResetReceiver));
    // The board has to be reset by hand within this wait. No error word is given, so any result
    // but 1 ends the run before a byte is sent.
    if (WaitResponse(kBootPrompt, nullptr, kBootBudgetMs, false, nullptr) != 1) {
        NoteWaitBudget(kBootBudgetMs);
        return Fail(RunStep::kBootPrompt);
    }
    EnterStep(RunStep::kSendDaemon);
    ShowAndLog(Say(TextId::kDaemonSending));
    if (Send(run.Data(run.daemon)) < 0) {
        ShowAndLog(Say(TextId::kDaemonSendFailed));
        return Fail(RunStep::kSendDaemon);
    }
    ShowAndLog(Say(TextId::kDaemonSent));
    return true;
}

// The timing object lives exactly as long as the transfer, also when the driver throws; the
// exception then travels up to RunUpgrade. A negative result means failure. The bytes are read
// straight from the package image, which must stay held until the call returns.
int32_t CQX_Config_Thread_Zephra_As_Master::Send(std::span<const uint8_t> data) {
    TransferTiming timing(*this);
    return link.Driver()->XmodemSend(nullptr, data.data(), static_cast<int32_t>(data.size()));
}

bool CQX_Config_Thread_Zephra_As_Master::CheckDaemon() {
    EnterStep(RunStep::kDaemonCheck);
    // A command that could not be written and one that got no answer are reported differently here
    // and in the later steps.
    if (!link.Say(kCmdEnter)) {
        NoteUnwrittenCommand(kCmdEnter);
        ShowAndLog(Say(TextId::kDaemonQueryFailed));
        return Fail(RunStep::kDaemonCheck);
    }
    if (WaitResponse(kRspEnterOk, nullptr, kAnswerBudgetMs, false, nullptr) != 1) {
        NoteWaitBudget(kAnswerBudgetMs);
        ShowAndLog(Say(TextId::kDaemonStateError));
        return Fail(RunStep::kDaemonCheck);
    }
    ShowAndLog(Say(TextId::kDaemonRunning));
    return true;
}

// Asks the board for its name until a reply settles the matter. "RD" passes for every model,
// "Reserved" fails at once, and the package's own model passes. Another name is asked for again,
// up to kMaxVersionQueries replies.
bool CQX_Config_Thread_Zephra_As_Master::CheckProduct() {
    EnterStep(RunStep::kProductCheck);
    const std::string& model = settings.product->model;
    if (model == kUncheckedModel) {
        LogLine(Say(TextId::kProductUnchecked));
        return true;
    }
    for (int queries = 0;;) {
        if (!link.Say(kCmdVersion)) {
            NoteUnwrittenCommand(kCmdVersion);
            ShowAndLog(Say(TextId::kVersionQueryFailed));
            return Fail(RunStep::kProductCheck);
        }
        ShowAndLog(Say(TextId::kVersionQuerySent));
        std::string reply;
        const int answer =
            WaitResponse(kRspVersionOk, kRspVersionErr, kAnswerBudgetMs, true, &reply);
        if (answer != 1) {
            // Only -1 has a wait to note. With 0 the board did answer, with the error word, so no
            // time ran out.
            if (answer < 0) {
                NoteWaitBudget(kAnswerBudgetMs);
            }
            ShowAndLog(Say(TextId::kVersionReadFailed));
            return Fail(RunStep::kProductCheck);
        }
        const std::string board = BoardNameOf(reply);
        if (board == "RD") {
            LogLine(Say(TextId::kBoardProduct, board.c_str()));
            return true;
        }
        if (board == "Reserved") {
            NoteProducts(model, board);
            LogLine(Say(TextId::kBoardProduct, board.c_str()));
            return Fail(RunStep::kProductCheck);
        }
        if (board == model) {
            return true;
        }
        // Only replies with a wrong name are counted; a query that is not written or not answered
        // has already ended the run. The sixth wrong name fails without another pause.
        if (++queries >= kMaxVersionQueries) {
            NoteProducts(model, board);
            LogLine(
                Format("Firmware file product name : %s, device product name : ", model.c_str()) +
                board);
            ShowAndLog(Say(TextId::kProductMismatch));
            return Fail(RunStep::kProductCheck);
        }
        LogLine(Say(TextId::kVersionQueryAgain));
        if (!link.Pause(kVersionPauseMs)) {
            return Fail(RunStep::kProductCheck);
        }
    }
}

bool CQX_Config_Thread_Zephra_As_Master::SendModules(MasterRun& run) {
    // Runs at least once and ends on the entry marked as last, not on a count. SendModule sets the
    // flag only after the board has confirmed the module.
    for (bool last = false; !last;) {
        if (!SendModule(run, &last)) {
            return false;
        }
    }
    return true;
}

// One module takes three moves in a fixed order: the load command announces it, the transfer
// carries it, and the board's answer confirms it.
bool CQX_Config_Thread_Zephra_As_Master::SendModule(MasterRun& run, bool* last) {
    EnterStep(RunStep::kSendModule);
    ShowAndLog(Say(TextId::kProductVerified));
    ChainEntry module;
    // The step changes to kReadPackage because the fault lies in the package's chain and not on
    // the line.
    if (!run.chain->Next(module)) {
        ShowAndLog(Say(TextId::kFileReadError));
        return Fail(RunStep::kReadPackage);
    }

    // A Load_Param of 2 and a Module_Size of 4096 give "qxcmd_d1_load 2 4096\n". The casts make
    // both arguments the int that %d expects.
    const std::string load =
        Format("qxcmd_d1_load %d %d\n", static_cast<int32_t>(module.head.Load_Param),
               static_cast<int32_t>(module.head.Module_Size));
    // No answer is awaited after this command: the XMODEM transfer follows directly, and the load
    // answer is read only after it.
    if (!link.Say(load)) {
        NoteUnwrittenCommand(load);
        ShowAndLog(Say(TextId::kLoadCommandFailed));
        return Fail(RunStep::kSendModule);
    }
    ShowAndLog(Say(TextId::kLoadCommandSent));
    ShowAndLog(
        Say(TextId::kModuleSending, DecodeLocaleText(module.head.ModuleNameBytes()).c_str()));
    if (Send(run.Data(module)) < 0) {
        ShowAndLog(Say(TextId::kImageSendFailed));
        return Fail(RunStep::kSendModule);
    }
    ShowAndLog(Say(TextId::kImageSent));
    // Entered before the wait, so a missing answer is not put down to the transfer, which has
    // succeeded by now.
    EnterStep(RunStep::kModuleAnswer);
    if (WaitResponse(kRspLoadOk, nullptr, kAnswerBudgetMs, false, nullptr) != 1) {
        NoteWaitBudget(kAnswerBudgetMs);
        ShowAndLog(Say(TextId::kModuleUnconfirmed));
        return Fail(RunStep::kModuleAnswer);
    }
    ShowAndLog(Say(TextId::kModuleConfirmed));
    // Offsets count from the start of the image. A module at 20,000 with 30,000 bytes ends at
    // 50,000, which is position 4.
    SetProgressPos(static_cast<int32_t>((module.dataOffset + module.length) / kProgressUnit));
    *last = module.last;
    return true;
}

// The last step still decides the run: if the reset is not confirmed, the run fails even though
// the modules were confirmed.
bool CQX_Config_Thread_Zephra_As_Master::ResetBoard() {
    EnterStep(RunStep::kResetBoard);
    if (!link.Say(kCmdReset)) {
        NoteUnwrittenCommand(kCmdReset);
        ShowAndLog(Say(TextId::kResetCommandFailed));
        return Fail(RunStep::kResetBoard);
    }
    ShowAndLog(Say(TextId::kResetCommandSent));
    if (WaitResponse(kRspResetOk, nullptr, kAnswerBudgetMs, false, nullptr) != 1) {
        NoteWaitBudget(kAnswerBudgetMs);
        ShowAndLog(Say(TextId::kResetUnconfirmed));
        return Fail(RunStep::kResetBoard);
    }
    return true;
}

}  // namespace qxv
