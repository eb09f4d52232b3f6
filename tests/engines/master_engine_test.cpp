// The master engine end to end: the worker frame, the serial driver and the XMODEM
// sender against a simulated board on a pseudo-terminal.

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>
#include <vector>

#include "core/report_target.h"
#include "engines/master_rig.h"
#include "package/package_format.h"
#include "serial/serial_driver.h"

namespace qxv {
namespace {

using test::MasterRig;
using test::XmodemFilled;
using Texts = std::vector<std::string>;

// The lines of one module, from the product line that begins it to its confirmation.
Texts ModuleLines(const std::string& name) {
    // The product line belongs to the module, not to the version query: a board that is queried
    // once still gets this line before each of its modules.
    return {"产品名称验证成功!", "发送下载命令成功!", "开始下载模块" + name + " ......",
            "下载Image成功!", "查询接收机下载状态成功!"};
}

Texts Concat(std::initializer_list<Texts> parts) {
    Texts out;
    for (const Texts& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The last n entries.
template <typename T>
std::vector<T> Tail(const std::vector<T>& v, size_t n) {
    // Clamping n to the size returns a shorter list whole. A run with too few lines then fails its
    // comparison instead of stepping back past the beginning of the vector.
    return std::vector<T>(v.end() - static_cast<long>(std::min(n, v.size())), v.end());
}

size_t Count(const Texts& texts, const std::string& text) {
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

// Descriptors of this process that still point at path.
int OpenDescriptorsOn(const std::string& path) {
    // Each entry of /proc/self/fd is a link to what the descriptor has open. readlink writes no
    // terminator, so the buffer is zeroed and one byte is held back. Comparing only the beginning
    // still finds a device that is gone, because Linux adds " (deleted)" to the target of a
    // removed file.
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).rfind(path, 0) == 0) {
            ++count;
        }
    }
    closedir(dir);
    return count;
}

TEST(MasterEngine, UpgradesABoardEndToEnd) {
    MasterRig rig;
    rig.WritePackage();
    rig.StartBoard({});
    rig.Run();

    // One list serves the window and the log, since a successful run of this rig has no line that
    // goes to the log only.
    const Texts expected = Concat({
        {"打开串口:" + rig.settings.comPort + "成功!", "请复位接收机......",
         "开始下载守护程序......", "下载守护程序成功!", "守护程序状态正常......",
         "发送版本查询命令成功!"},
        ModuleLines("boot"),
        ModuleLines("app"),
        ModuleLines("cfg"),
        {"发送复位命令成功!", "升级成功完成!"},
    });
    EXPECT_EQ(rig.target.Texts(), expected);
    EXPECT_EQ(rig.LogTexts(), expected);
    EXPECT_TRUE(rig.worker->Succeeded());

    const MasterBoardRecord board = rig.board->Record();
    EXPECT_TRUE(board.daemonComplete);
    // XMODEM sends whole blocks, so the board holds the image with its last block filled up. The
    // raw file data would compare unequal whenever its length is no multiple of the block size.
    EXPECT_EQ(board.daemon, XmodemFilled(rig.daemon));
    ASSERT_EQ(board.modules.size(), rig.modules.size());
    for (size_t i = 0; i < rig.modules.size(); ++i) {
        SCOPED_TRACE(rig.modules[i].name);
        EXPECT_TRUE(board.modules[i].complete);
        EXPECT_EQ(board.modules[i].data, XmodemFilled(rig.modules[i].data));
    }
    // The version query goes out once for three modules. The load commands carry lengths without
    // the block fill, and their first number is printed signed: -16 must not come out as
    // 4294967280.
    EXPECT_EQ(board.commands,
              (Texts{"qxcmd_d1_enter", "qxcmd_d1_ver", "qxcmd_d1_load 0 25000",
                     "qxcmd_d1_load 131072 2048", "qxcmd_d1_load -16 700", "qxcmd_d1_reset"}));

    // The 48 header bytes do not count, and the division truncates before 1 is added: 10239 bytes
    // after the header give a top of 1, 10240 give 2. The top is therefore at least 1 and lies
    // past every position reached by a file offset.
    const int32_t top = static_cast<int32_t>((rig.package.size() - 48) / 10240 + 1);
    EXPECT_EQ(rig.target.RangeMax(), top);
    // Each module leaves the position at the file offset past its data / 10240; the
    // success ending puts it at the top.
    const std::vector<int32_t> positions = rig.target.Positions();
    // Starts at the end of the daemon's data; each module then adds its 80-byte record head and
    // its data. A module of 2048 bytes moves the offset by 2128, less than one step of 10240, so
    // neighbouring positions can be equal, and the repeated value is still expected in the list.
    int64_t offset = kDaemonDataOffset + static_cast<int64_t>(rig.daemon.size());
    std::vector<int32_t> expectedPositions{0};
    for (const ModuleSpec& m : rig.modules) {
        offset += 80 + static_cast<int64_t>(m.data.size());
        expectedPositions.push_back(static_cast<int32_t>(offset / 10240));
    }
    expectedPositions.push_back(top);
    EXPECT_EQ(positions, expectedPositions);
    // One entry in each list: the bar is coloured once and stays blue to the end, and Start is
    // enabled a single time.
    EXPECT_EQ(rig.target.BarColours(), (std::vector<uint32_t>{kBarBlue}));
    EXPECT_EQ(rig.target.StartStates(), std::vector<bool>{true});

    // The outcome counts what went over the line: every block the board stored.
    size_t stored = board.daemon.size();
    for (const MasterBoardModule& m : board.modules) {
        stored += m.data.size();
    }
    const RunOutcome outcome = rig.worker->Outcome();
    // The count includes the fill of the last blocks, because it is compared with what the board
    // stored and not with the file sizes.
    EXPECT_EQ(outcome.bytesSent, static_cast<int64_t>(stored));
    EXPECT_EQ(rig.worker->Meter().bytesTotal.load(), outcome.bytesSent);
    EXPECT_EQ(outcome.blocksResent, 0);
    EXPECT_EQ(outcome.answerTimeouts, 0);
    EXPECT_GT(outcome.transferTime.count(), 0);
    EXPECT_GE(outcome.duration, outcome.transferTime);
}

// Blocks sent again count into the outcome, also when the run fails on them: the daemon
// and the first module went through, every try of the second module's first block was
// refused.
TEST(MasterEngine, OutcomeCountsResentBlocksOfAFailedRun) {
    MasterRig rig;
    rig.WritePackage();
    MasterBoardOptions options;
    // Modules count from 1 here, so 2 is rig.modules[1], and modules[0] is the one that completes.
    options.nakModule = 2;
    rig.StartBoard(options);
    rig.Run();

    const RunOutcome outcome = rig.worker->Outcome();
    EXPECT_EQ(outcome.failedStep, RunStep::kSendModule);
    // A refusal is still an answer: the repeats raise this count while the timeouts stay at 0.
    // They add nothing to bytesSent either, which holds the daemon and the first module only.
    EXPECT_EQ(outcome.blocksResent, 24);
    EXPECT_EQ(outcome.answerTimeouts, 0);
    EXPECT_EQ(outcome.bytesSent, static_cast<int64_t>(XmodemFilled(rig.daemon).size() +
                                                      XmodemFilled(rig.modules[0].data).size()));
}

// A package whose one module is the last record sends exactly Module_Size bytes.
TEST(MasterEngine, LastRecordSendsModuleSizeBytes) {
    MasterRig rig;
    // 3000 is no multiple of 128 or 1024: with either XMODEM block size the board stores 3072
    // bytes, the last 72 of them fill.
    rig.modules = {{"only", 7, test::Pattern(3000, 4)}};
    rig.WritePackage();
    rig.StartBoard({});
    rig.Run();

    const MasterBoardRecord board = rig.board->Record();
    ASSERT_EQ(board.modules.size(), 1u);
    EXPECT_EQ(board.modules[0].data, XmodemFilled(rig.modules[0].data));
    EXPECT_EQ(board.commands.back(), "qxcmd_d1_reset");
    EXPECT_TRUE(rig.worker->Succeeded());
}

struct FailureCase {
    const char* name;
    // Runs after the package is written and before the board starts, so a case can change the
    // file, the settings or the board's behaviour. It is a plain function pointer, so the lambdas
    // in the table cannot capture anything.
    void (*arrange)(MasterRig& rig, MasterBoardOptions& board);
    const char* silenceFrom;  // the line after which the board stays silent; null: none
    // Empty where the line contains the path in the temporary folder; the test builds it at run
    // time.
    std::string lastLine;     // the log's line before "升级失败!"
    bool shown;               // whether that line is also shown
    RunStep step;             // the step the outcome names
};

// Offset of the first module record (the one after the daemon program's).
size_t FirstModuleRecord(const MasterRig& rig) {
    return kDaemonDataOffset + rig.daemon.size();
}

// The offset counts from the start of the file, header included, and the caller keeps all four
// bytes inside the package.
void PatchLe32(MasterRig& rig, size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = rig.package;
    WriteLe32(bytes.data() + offset, value);
    rig.WritePackageBytes(bytes);
}

// Rows that fail on a missing answer name the line after which the board goes silent; rows where
// the board refuses, or where the file or port is bad, leave it null. The failing step is given
// separately, because one line can belong to several causes, as "文件读取出错!" does for the four
// damaged packages.
const FailureCase kFailures[] = {
    {"PortDoesNotOpen",
     [](MasterRig& rig, MasterBoardOptions&) { rig.settings.comPort = "/nonexistent/ttyQX"; },
     nullptr, "打开串口:/nonexistent/ttyQX失败, 请重新选择串口 !", true, RunStep::kOpenPort},
    {"PackageDoesNotOpen",
     [](MasterRig& rig, MasterBoardOptions&) {
         rig.settings.packagePath = rig.dir.File("missing.bin");
     },
     nullptr, "", true, RunStep::kReadPackage},
    {"NothingAfterTheHeader",
     [](MasterRig& rig, MasterBoardOptions&) {
         // Cuts the file right behind its 48-byte header, so it opens but holds no record. This is
         // the row whose line must reach the log without being shown.
         rig.WritePackageBytes(std::vector<uint8_t>(rig.package.begin(), rig.package.begin() + 48));
     },
     nullptr, "Firmware文件内容为空!", false, RunStep::kReadPackage},
    {"NoBootPrompt", [](MasterRig&, MasterBoardOptions& b) { b.bootPrompt = false; },
     "请复位接收机......", "请复位接收机......", true, RunStep::kBootPrompt},
    {"VersionErrorWord", [](MasterRig&, MasterBoardOptions& b) { b.versionError = true; }, nullptr,
     "读取版本查询结果失败!", true, RunStep::kProductCheck},
    {"ModuleNakedToDeath", [](MasterRig&, MasterBoardOptions& b) { b.nakModule = 2; }, nullptr,
     "下载Image失败!", true, RunStep::kSendModule},
    {"NoLoadDoneWord", [](MasterRig&, MasterBoardOptions& b) { b.silentLoadModule = 1; },
     "下载Image成功!", "查询接收机下载状态失败!", true, RunStep::kModuleAnswer},
    {"NoResetDoneWord", [](MasterRig&, MasterBoardOptions& b) { b.answerReset = false; },
     "发送复位命令成功!", "查询接收机复位状态失败!", true, RunStep::kResetBoard},
    {"RecordDataBeyondTheFile",
     [](MasterRig& rig, MasterBoardOptions&) {
         // Read as unsigned this is almost 4 GiB, read as signed it is -256; the file holds no
         // such data in either case.
         PatchLe32(rig, FirstModuleRecord(rig) + 52, 0xFFFFFF00u);
     },
     nullptr, "文件读取出错!", true, RunStep::kReadPackage},
    {"RecordWithNegativeLength",
     [](MasterRig& rig, MasterBoardOptions&) { PatchLe32(rig, FirstModuleRecord(rig) + 52, 1); },
     nullptr, "文件读取出错!", true, RunStep::kReadPackage},
    {"RecordHeadSizeNot80",
     [](MasterRig& rig, MasterBoardOptions&) { PatchLe32(rig, FirstModuleRecord(rig) + 4, 81); },
     nullptr, "文件读取出错!", true, RunStep::kReadPackage},
    {"DaemonBeyondTheFile",
     [](MasterRig& rig, MasterBoardOptions&) { PatchLe32(rig, 48 + 52, 0x7FFFFFFFu); }, nullptr,
     "文件读取出错!", true, RunStep::kReadPackage},
};

class MasterFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MasterFailure, EndsWithItsLineThenTheFailureEnding) {
    const FailureCase& c = GetParam();
    MasterRig rig;
    rig.WritePackage();
    MasterBoardOptions board;
    c.arrange(rig, board);
    // Kept from before StartBoard, which puts the simulated board's device into the settings.
    // Without this the case with a missing port would run against the working board.
    const std::string port = rig.settings.comPort;
    rig.StartBoard(board);
    if (!port.empty()) {
        rig.settings.comPort = port;  // the case chose a port of its own
    }
    if (c.silenceFrom != nullptr) {
        // Has to be set before Run, since the line it waits for can be among the first ones.
        rig.SilenceFrom(c.silenceFrom);
    }
    rig.Run();

    std::string lastLine = c.lastLine;
    if (lastLine.empty()) {
        lastLine = "failed to open " + rig.settings.packagePath + "\n";
    }
    const Texts log = rig.LogTexts();
    const Texts shown = rig.target.Texts();
    EXPECT_EQ(Tail(log, 2), (Texts{lastLine, "升级失败!"}));
    if (c.shown) {
        EXPECT_EQ(Tail(shown, 2), (Texts{lastLine, "升级失败!"}));
    } else {
        // A log-only line must be absent from the window, yet the failure ending is shown there
        // all the same.
        EXPECT_EQ(Count(shown, lastLine), 0u);
        EXPECT_EQ(shown.back(), "升级失败!");
    }
    EXPECT_EQ(Count(log, "升级成功完成!"), 0u);
    // Only the first and the last colour are fixed: blue when the run begins, red once it has
    // failed.
    EXPECT_EQ(Tail(rig.target.BarColours(), 1), (std::vector<uint32_t>{kBarRed}));
    EXPECT_EQ(rig.target.BarColours().front(), kBarBlue);
    EXPECT_EQ(rig.target.StartStates(), std::vector<bool>{true});
    EXPECT_FALSE(rig.worker->Succeeded());
    EXPECT_TRUE(rig.worker->IsFinished());
    const RunOutcome outcome = rig.worker->Outcome();
    EXPECT_EQ(outcome.verdict, RunVerdict::kFailed);
    EXPECT_EQ(outcome.failedStep, c.step) << RunStepName(outcome.failedStep);
    EXPECT_EQ(outcome.failingLine, lastLine);
    if (c.step == RunStep::kOpenPort) {
        EXPECT_EQ(outcome.portError, kSerialOpenFailed);
        EXPECT_EQ(outcome.portSystemText, "No such file or directory");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MasterFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MasterEngine, RateTheDeviceRefusesReachesTheWindowAsTheSystemsText) {
    MasterRig rig;
    rig.WritePackage();
    rig.StartBoard({});
    rig.product.commBaud = 0;  // no line runs at 0 baud
    rig.Run();

    const RunOutcome outcome = rig.worker->Outcome();
    // The step is the same as for a device that is missing; portError tells the two apart. Here
    // the device opened and its settings were refused.
    EXPECT_EQ(outcome.failedStep, RunStep::kOpenPort);
    EXPECT_EQ(outcome.portError, kSerialConfigFailed);
    const std::vector<MessageBoxRequest> boxes = rig.target.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Compared with the outcome's text rather than a literal, because the wording is the system's
    // own.
    EXPECT_EQ(boxes[0].text, outcome.portSystemText);
    EXPECT_FALSE(boxes[0].text.empty());
    EXPECT_EQ(boxes[0].icon, MessageIcon::Information);
    EXPECT_FALSE(boxes[0].endsProgram);
}

struct VersionCase {
    const char* name;
    const char* model;
    const char* boardName;
    const char* nameEnd;
    bool succeeds;
    // Version queries the board must receive, the first one included: 6 queries are 1 plus 5
    // repeats.
    size_t queries;
    std::string logLine;        // the product check's log-only line
    size_t requeries;           // "重新 进行版本信息验证 !" lines
    std::string beforeVerdict;  // the shown line before the verdict
};

// The rows cover four ways through the product check. KA731 is not checked, so the board is not
// queried and its other name does not matter. "RD" passes for KA842 although the names differ,
// while "Reserved" is refused at the first answer. A name ended by CR LF keeps its CR, so
// "KA842\r" differs from "KA842" and is queried again until the sixth answer is refused too.
const VersionCase kVersions[] = {
    {"UncheckedModel", "KA731", "Other", "\n", true, 0, "Firmware 产品名称: KA731 ! ", 0,
     "发送复位命令成功!"},
    {"Rd", "KA842", "RD", "\n", true, 1, "板卡产品名称: RD !", 0, "发送复位命令成功!"},
    {"Reserved", "KA842", "Reserved", "\n", false, 1, "板卡产品名称: Reserved !", 0,
     "发送版本查询命令成功!"},
    {"NameEndingInCrLf", "KA842", "KA842", "\r\n", false, 6,
     "Firmware file product name : KA842, device product name : KA842\r", 5,
     "产品名称验证失败, 请重新选择升级包文件!"},
};

class MasterVersionCheck : public ::testing::TestWithParam<VersionCase> {};

TEST_P(MasterVersionCheck, AcceptsOrRefusesTheBoard) {
    const VersionCase& c = GetParam();
    MasterRig rig(c.model);
    rig.WritePackage();
    MasterBoardOptions board;
    board.boardName = c.boardName;
    board.nameEnd = c.nameEnd;
    rig.StartBoard(board);
    rig.Run();

    const Texts commands = rig.board->Record().commands;
    const Texts log = rig.LogTexts();
    EXPECT_EQ(Count(commands, "qxcmd_d1_ver"), c.queries);
    EXPECT_EQ(Count(log, "发送版本查询命令成功!"), c.queries);
    // Once over all the tries: six queries do not write the comparison six times.
    EXPECT_EQ(Count(log, c.logLine), 1u);
    EXPECT_EQ(Count(rig.target.Texts(), c.logLine), 0u);  // log only
    EXPECT_EQ(Count(log, "重新 进行版本信息验证 !"), c.requeries);
    EXPECT_EQ(rig.worker->Succeeded(), c.succeeds);
    EXPECT_EQ(Tail(rig.target.Texts(), 2),
              (Texts{c.beforeVerdict, c.succeeds ? "升级成功完成!" : "升级失败!"}));
    if (c.succeeds) {
        EXPECT_EQ(log.back(), "升级成功完成!");
    } else {
        // The daemon goes over before the version query, so a refused board may well have received
        // that; what it must not get is the load command of the first module.
        EXPECT_EQ(Count(commands, "qxcmd_d1_load 0 25000"), 0u);
        EXPECT_EQ(log.back(), "升级失败!");
    }
    // Each repeated query waits 1000 ms first, through the sleeper.
    EXPECT_GE(rig.sleeper.TotalMs(), static_cast<int64_t>(c.requeries) * 1000);
}

INSTANTIATE_TEST_SUITE_P(Table, MasterVersionCheck, ::testing::ValuesIn(kVersions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MasterEngine, UserChosenBaudRateIsAnnouncedFirst) {
    MasterRig rig;
    rig.product.userBaud = true;
    rig.product.commBaud = 115200;
    rig.WritePackage();
    rig.StartBoard({});
    rig.Run();
    const Texts shown = rig.target.Texts();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "使用用户指定的波特率!");
    EXPECT_TRUE(rig.worker->Succeeded());
}

TEST(MasterEngine, VanishingDeviceEndsTheRunThroughTheFailureEnding) {
    MasterRig rig;
    rig.WritePackage();
    MasterBoardOptions board;
    // Block 3 of the first module: the device disappears while a transfer is under way, not
    // between two commands.
    board.vanishModule = 1;
    board.vanishBlock = 3;
    rig.StartBoard(board);
    const std::string device = rig.settings.comPort;
    rig.Run();

    const Texts log = rig.LogTexts();
    ASSERT_GE(log.size(), 3u);
    const std::string driverLine = log[log.size() - 2];
    // Only the fixed parts of the driver's line are checked, as the rest depends on where the
    // driver failed and on the system's error.
    EXPECT_EQ(driverLine.rfind("File < Driver> , Line <", 0), 0u) << driverLine;
    EXPECT_NE(driverLine.find("Exception <"), std::string::npos);
    EXPECT_EQ(Tail(rig.target.Texts(), 2), (Texts{driverLine, "升级失败!"}));
    EXPECT_EQ(log.back(), "升级失败!");
    EXPECT_EQ(Tail(rig.target.BarColours(), 1), (std::vector<uint32_t>{kBarRed}));
    EXPECT_EQ(rig.target.StartStates(), std::vector<bool>{true});
    EXPECT_TRUE(rig.board->Vanished());
    EXPECT_EQ(OpenDescriptorsOn(device), 0);  // the driver was released
    // Losing the device has a step of its own, although a module was being sent at that moment.
    EXPECT_EQ(rig.worker->Outcome().failedStep, RunStep::kLinkLost);
}

// Reads from a freshly opened driver until text came or the polls run out.
bool AnswerContains(SerialDriver& driver, const std::string& text) {
    // The answer may arrive in pieces, so everything read is kept and searched as a whole. A read
    // without data adds nothing and waits before the next poll; the limit of 1000 polls ends the
    // loop when the board stays silent.
    std::string got;
    for (int poll = 0; poll < 1000 && got.find(text) == std::string::npos; ++poll) {
        uint8_t buffer[256] = {};
        const int n = driver.Read(buffer, sizeof buffer);
        got.append(reinterpret_cast<const char*>(buffer), n > 0 ? static_cast<size_t>(n) : 0);
        if (n <= 0) {
            driver.WaitReadable(10);
        }
    }
    return got.find(text) != std::string::npos;
}

TEST(MasterEngine, StopRequestMidTransferCancelsItAndReleasesThePort) {
    MasterRig rig;
    rig.WritePackage();
    // Null until the worker reports the first module, because the worker does not exist yet when
    // the callbacks are set. It is atomic since the line callback stores it and the block callback
    // reads it, and the two need not run on one thread.
    std::atomic<UpgradeWorker*> running{nullptr};
    rig.onBlock = [&running](int module, int block) {
        if (module == 1 && block == 5 && running.load() != nullptr) {
            running.load()->RequestStop();
        }
    };
    rig.OnLine([&rig, &running](const std::string& line) {
        if (line == "开始下载模块boot ......") {
            running = rig.worker.get();
        }
    });
    rig.StartBoard({});
    rig.Run();

    // A stop has no text of its own: the interrupted step reports its usual failure and the
    // failure ending follows.
    EXPECT_EQ(Tail(rig.target.Texts(), 2), (Texts{"下载Image失败!", "升级失败!"}));
    EXPECT_EQ(rig.LogTexts().back(), "升级失败!");
    EXPECT_EQ(Tail(rig.target.BarColours(), 1), (std::vector<uint32_t>{kBarRed}));
    const MasterBoardRecord board = rig.board->Record();
    // One incomplete record shows that the stop took effect inside the first module and that no
    // second one was begun.
    ASSERT_EQ(board.modules.size(), 1u);
    EXPECT_FALSE(board.modules[0].complete);

    // The board is not left inside the transfer, and the port is free again.
    SerialConfig config;
    SetPortName(config, rig.settings.comPort);
    SerialDriver driver(config);
    ASSERT_EQ(driver.Open(), 1) << driver.LastSystemError();
    // An answer to this command proves that the board is back at its command prompt. Were it still
    // receiving, it would take these bytes as part of a block.
    const std::string enter = "qxcmd_d1_enter\n";
    ASSERT_NE(driver.Write(reinterpret_cast<const uint8_t*>(enter.data()),
                           static_cast<uint32_t>(enter.size())),
              0);
    EXPECT_TRUE(AnswerContains(driver, "qxrsp_d2_enter_ok"));
    driver.Close();
}

TEST(MasterEngine, StopRequestDuringThePromptWaitEndsTheRun) {
    MasterRig rig;
    rig.WritePackage();
    MasterBoardOptions board;
    // Without a prompt the wait cannot end in success, so the stop request is what has to end it.
    board.bootPrompt = false;
    rig.OnLine([&rig](const std::string& line) {
        if (line == "请复位接收机......") {
            rig.worker->RequestStop();
        }
    });
    rig.StartBoard(board);
    rig.Run();

    EXPECT_EQ(Tail(rig.target.Texts(), 2), (Texts{"请复位接收机......", "升级失败!"}));
    EXPECT_FALSE(rig.worker->Succeeded());
}

// An owner that posts a quit the moment it sees the run end (as the window does when it
// closes) must find the stop command already queued: it enables Start and releases
// the port. Repeated, because the owner races the worker's last steps.
TEST(MasterEngine, QuitPostedOnSeeingTheEndComesAfterTheStopCommand) {
    MasterRig rig;
    rig.WritePackage();
    // A port that cannot open makes each run short, so the 50 rounds are spent mostly on the
    // ending, where the race lies.
    rig.settings.comPort = "/nonexistent/ttyQX";
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // A new target for each round, since StartStates would otherwise gather the entries of
        // earlier rounds. It is declared before the worker and so is destroyed after it.
        test::RecordingTarget target;
        UpgradeSettings settings = rig.settings;
        settings.window = &target;
        std::unique_ptr<UpgradeWorker> worker = MakeWorkerFor(settings, nullptr);
        ASSERT_TRUE(worker->CreateThread());
        worker->PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStart);
        // Spins without a pause so that the quit is posted as soon as the flag changes. A sleep
        // here would give the worker time to queue its stop command late and still pass.
        while (!worker->RunFinished()) {
        }
        worker->PostQuit();
        worker->Join();
        // Read after Join, when the worker can no longer add to it. Had the quit overtaken the
        // stop command, Start would not have been enabled and the list would be empty.
        EXPECT_EQ(target.StartStates(), std::vector<bool>{true});
    }
}

}  // namespace
}  // namespace qxv
