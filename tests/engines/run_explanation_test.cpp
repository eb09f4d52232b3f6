// Why a run failed, in words, from its outcome: each failing step of the simulated
// boards (their fault switches) gives its own explanation with the wait and what to try.

#include "engines/run_explanation.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/run_log.h"
#include "core/sleeper.h"
#include "engines/master_rig.h"
#include "engines/slave_engine.h"
#include "engines/slave_fixture.h"
#include "net/socket_comm.h"
#include "sim/slave_board.h"

namespace qxv::test {
namespace {

// Looks for each phrase on its own, so their order in the text does not matter. EXPECT rather than
// ASSERT lets one run report every missing phrase, together with the full text.
void ExpectSays(const std::string& text, const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        EXPECT_NE(text.find(word), std::string::npos) << "no '" << word << "' in: " << text;
    }
}

// One way for the master board to fail. The fault function edits the rig or the board options
// before the board starts; being a plain function pointer, it takes only lambdas without captures.
// A null silenceFrom leaves the waits real for the whole run; otherwise it names the shown line
// after which they end at once.
struct MasterCase {
    const char* name;
    void (*fault)(MasterRig& rig, MasterBoardOptions& board);
    const char* silenceFrom;
    std::vector<std::string> says;
};

TEST(RunExplanation, MasterBoardFaults) {
    // Where a case ends in an unanswered wait, silenceFrom is the line shown just before that
    // wait. Earlier exchanges with the board then still get their real waiting time, while the
    // last one ends at once, and the text must still name the full budget, such as 100 s or 10 s.
    // Cases in which the board does answer, with a refusal, another name or an error word, have no
    // such line.
    const MasterCase cases[] = {
        {"no boot prompt",
         [](MasterRig&, MasterBoardOptions& b) { b.bootPrompt = false; },
         "请复位接收机......",
         {"step 'boot-prompt'", "reset prompt within 100 s", "cable", "power",
          "38400 baud, the package's default for this family"}},
        {"product name differs",
         [](MasterRig&, MasterBoardOptions& b) { b.boardName = "KA999"; },
         nullptr,
         {"step 'product-check'", "package is for 'KA842'", "board says it is 'KA999'"}},
        {"module refused",
         [](MasterRig&, MasterBoardOptions& b) { b.nakModule = 2; },
         nullptr,
         {"step 'send-module'", "XMODEM transfer of a module failed", "cable"}},
        {"module not confirmed",
         [](MasterRig&, MasterBoardOptions& b) { b.silentLoadModule = 1; },
         "下载Image成功!",
         {"step 'module-answer'", "within 10 s"}},
        {"reset not confirmed",
         [](MasterRig&, MasterBoardOptions& b) { b.answerReset = false; },
         "发送复位命令成功!",
         {"step 'reset-board'", "within 10 s", "restart the board by hand"}},
        // An answer that came at once is no wait that ran out.
        {"version query answered with the error word",
         [](MasterRig&, MasterBoardOptions& b) { b.versionError = true; },
         nullptr,
         {"step 'product-check'", "answered the product-name query with its error word"}},
    };
    for (const MasterCase& c : cases) {
        SCOPED_TRACE(c.name);
        MasterRig rig;
        rig.WritePackage();
        MasterBoardOptions board;
        // The fault must be applied before StartBoard, which takes the options by value: a change
        // to this local afterwards would not reach the board.
        c.fault(rig, board);
        rig.StartBoard(board);
        if (c.silenceFrom != nullptr) {
            // Has to come before Run, which returns only when the worker has ended.
            rig.SilenceFrom(c.silenceFrom);
        }
        rig.Run();
        RunExplanationContext context;
        context.target = rig.settings.comPort;
        context.baud = rig.product.commBaud;
        // Equal to the baud in use, so the text can call 38400 the package's default, as the boot
        // prompt case expects.
        context.defaultBaud = rig.product.commBaud;
        const std::string text = ExplainRunFailure(rig.worker->Outcome(), context);
        ExpectSays(text, c.says);
        // A budget of zero means that no wait ran out, so it must not be worded as a wait of 0 s.
        // This matters for the cases where the board answered.
        EXPECT_EQ(text.find("within 0 s"), std::string::npos) << text;
    }
}

// One way for the slave board to fail. autoRestart selects whether the run asks for a restart or
// for a power cycle, and silentFromStart makes readiness waits return at once from the beginning.
// The failed-verdict case leaves it false, because there the board does answer and its bytes must
// be waited for.
struct SlaveCase {
    const char* name;
    void (*fault)(SlaveBoardOptions& options);
    bool autoRestart;
    bool silentFromStart;
    std::vector<std::string> says;
};

TEST(RunExplanation, SlaveBoardFaultsAndThePowerCycleStep) {
    using V = SlaveBoardOptions::Verdict;
    const SlaveCase cases[] = {
        {"silent after the restart request",
         [](SlaveBoardOptions& o) { o.silent = true; },
         true,
         true,
         {"step 'await-updater'", "stayed silent after the restart request", "15 s"}},
        {"silent after the power-cycle request",
         [](SlaveBoardOptions& o) { o.silent = true; },
         false,
         true,
         {"step 'await-updater'", "power-cycle request", "15 s"}},
        {"upgrade failed",
         [](SlaveBoardOptions& o) { o.verdict = V::kFailed; },
         true,
         false,
         {"step 'verdict'", "reported that its upgrade failed"}},
    };
    for (const SlaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string package = dir.File("board.pkg");
        // The same bytes serve as the package file and as the image the board expects, so a
        // mismatch between the two cannot be what ends the run.
        const std::vector<uint8_t> bytes = SlavePackageBytes(10240);
        WriteFile(package, bytes);
        SilenceSleeper sleeper;
        // Declared after the sleeper it refers to, so it is destroyed first.
        ScopedSleeper scoped(sleeper);
        sleeper.SetSilent(c.silentFromStart);
        SlaveBoardOptions options;
        c.fault(options);
        options.expectedImage = bytes;
        std::unique_ptr<SlaveBoard> board = SlaveBoard::Open(options);
        ASSERT_TRUE(board);
        board->Start();
        ProductInfo product = SlaveProduct();
        // Declared before the run, whose worker keeps a pointer to it. Locals are destroyed in
        // reverse order, so the log outlives the worker.
        RunLog log;
        SlaveRun run;
        // The power-cycle step is entered before the request is shown.
        std::vector<std::string> seen;
        // The hook fills seen while the run goes on, and the step observer below searches it to
        // learn whether the request had already been shown.
        run.target.SetLineHook([&](const std::string& text) { seen.push_back(text); });
        // Stays false when the power-cycle step is never reported, which is what the runs with
        // autoRestart expect.
        bool powerCycleBeforeRequest = false;
        UpgradeSettings settings =
            SerialSettings(package, product, board->PortName(), c.autoRestart);
        settings.window = &run.target;
        run.worker = std::make_unique<CQX_Config_Thread_Zephra_As_Slave>();
        // Settings, log and step observer are all in place before the thread is created and told
        // to start, so the first step already finds them.
        run.worker->CopySettings(settings);
        run.worker->SetRunLog(&log);
        run.worker->SetStepObserver([&](RunStep step) {
            if (step == RunStep::kPowerCycle) {
                powerCycleBeforeRequest =
                    std::find(seen.begin(), seen.end(), "请对板卡重新上电......") == seen.end();
            }
        });
        run.worker->CreateThread();
        run.worker->PostThreadMessage(WM_CONFIG_CMD, kConfigCmdStart);
        // The flag and the outcome are read only after the thread has ended, so the two lambdas no
        // longer touch these locals.
        ASSERT_TRUE(run.WaitThreadEnd());
        // Without autoRestart the step must have come before its request line. With it the flag
        // must still be false.
        EXPECT_EQ(powerCycleBeforeRequest, !c.autoRestart);
        RunExplanationContext context;
        context.target = board->PortName();
        context.autoRestart = c.autoRestart;
        context.baud = product.commBaud;
        context.defaultBaud = product.commBaud;
        ExpectSays(ExplainRunFailure(run.worker->Outcome(), context), c.says);
    }
}

// A refused connection and a name that does not resolve are told apart by the socket
// client and explained apart.
TEST(RunExplanation, ConnectionFailuresAreToldApart) {
    CSocketManager probe;
    ASSERT_FALSE(probe.Connect("127.0.0.1", "1"));  // nothing listens on port 1
    EXPECT_EQ(probe.LastConnectFailure(), ConnectFailure::kRefused);
    // The .invalid top-level domain is reserved and never resolves, so the lookup fails whatever
    // network the test runs on.
    ASSERT_FALSE(probe.Connect("no-such-receiver.invalid", "3453"));
    EXPECT_EQ(probe.LastConnectFailure(), ConnectFailure::kNameUnresolved);

    // The second half skips the network and feeds hand-made outcomes to the explanation. That also
    // covers kNoAnswer, which the two probes above do not produce.
    const struct {
        ConnectFailure failure;
        std::vector<std::string> says;
    } cases[] = {
        {ConnectFailure::kRefused, {"step 'connect'", "refused the connection", "3453"}},
        {ConnectFailure::kNoAnswer, {"step 'connect'", "did not answer the connection request"}},
        {ConnectFailure::kNameUnresolved, {"step 'connect'", "did not resolve"}},
    };
    for (const auto& c : cases) {
        RunOutcome outcome;
        outcome.verdict = RunVerdict::kFailed;
        outcome.failedStep = RunStep::kConnect;
        outcome.connectFailure = c.failure;
        RunExplanationContext context;
        // The link and the target with its port come from the context, not from the outcome; the
        // refused case expects 3453 in the text.
        context.link = Link::kTcp;
        context.target = "receiver:3453";
        ExpectSays(ExplainRunFailure(outcome, context), c.says);
    }
}

// The wizard's operator has no port field and no options: the window's words ask for
// what the window offers, and a count of nothing is left out. The command line's stay.
TEST(RunExplanation, WindowWordsNameWhatTheWindowOffers) {
    // The same two outcomes are explained twice with the same context, first with wizard off and
    // then on, so a difference in wording can come only from that flag.
    RunOutcome refused;
    refused.verdict = RunVerdict::kFailed;
    refused.failedStep = RunStep::kConnect;
    refused.connectFailure = ConnectFailure::kRefused;
    RunOutcome transfer;
    transfer.verdict = RunVerdict::kFailed;
    transfer.failedStep = RunStep::kSendDaemon;
    // Three blocks were sent again while answerTimeouts keeps its default. The command line spells
    // that out as 0 answers, and the window must leave it out but keep the 3 blocks.
    transfer.blocksResent = 3;
    RunExplanationContext context;
    context.target = "receiver:3453";
    const std::string cliRefused = ExplainRunFailure(refused, context);
    const std::string cliTransfer = ExplainRunFailure(transfer, context);
    EXPECT_NE(cliRefused.find("check the port (3453 by default)"), std::string::npos);
    EXPECT_NE(cliTransfer.find("0 answers did not come"), std::string::npos);
    context.wizard = true;
    const std::string windowRefused = ExplainRunFailure(refused, context);
    EXPECT_EQ(windowRefused.find("check the port"), std::string::npos) << windowRefused;
    EXPECT_NE(windowRefused.find("check the receiver's IP address"), std::string::npos);
    const std::string windowTransfer = ExplainRunFailure(transfer, context);
    EXPECT_EQ(windowTransfer.find("answers did not come"), std::string::npos) << windowTransfer;
    EXPECT_NE(windowTransfer.find("(3 blocks sent again)"), std::string::npos);
    // With a count above zero the window mentions unanswered blocks again, so the omission above
    // depends on the count and not on the wizard flag alone.
    transfer.answerTimeouts = 2;
    EXPECT_NE(ExplainRunFailure(transfer, context).find("the board left 2 blocks unanswered"),
              std::string::npos);
}

// Each way a run can fail is told apart from the outcome: the wait that ran out and
// its budget, the receiver that ended the connection, a command the port did not take,
// a system out of file descriptors; no budget is named where none ran out.
TEST(RunExplanation, FailuresAreToldApartFromTheOutcome) {
    // One outcome in the fields that tell failures apart. A budgetMs of 0 means no wait ran out,
    // and an empty command means none failed to be written. doesNotSay holds phrases that belong
    // to a different cause, so a text that mixes two explanations fails.
    struct Case {
        const char* name;
        RunStep step;
        int32_t budgetMs;
        StreamFailure stream;
        const char* command;
        bool outOfFiles;
        std::vector<std::string> says;
        std::vector<std::string> doesNotSay;
    };
    // Several cases share a step and differ in a single field. The stalled and the unacknowledged
    // stream both have kStream and 30000, and each forbids the other's wording. The commands that
    // could not be written forbid "within 0 s", since no answer was awaited.
    const Case cases[] = {
        {"handshake unanswered",
         RunStep::kHandshake,
         20000,
         StreamFailure::kNone,
         "",
         false,
         {"did not answer the handshake within 20 s"},
         {}},
        {"receiver closed mid-stream",
         RunStep::kStream,
         0,
         StreamFailure::kPeerClosed,
         "",
         false,
         {"receiver:3453 closed or reset the connection (6000 bytes of the package sent, 4096 "
          "of them acknowledged by the receiver)"},
         {"30 s", "stalled"}},
        {"stream stalled",
         RunStep::kStream,
         30000,
         StreamFailure::kStalled,
         "",
         false,
         {"made no progress for 30 s", "(6000 bytes of the package sent, 4096 of them"},
         {"reset", "did not acknowledge"}},
        {"last bytes not acknowledged",
         RunStep::kStream,
         30000,
         StreamFailure::kNotAcknowledged,
         "",
         false,
         {"did not acknowledge the last bytes", "within 30 s", "6000 bytes", "4096 of them"},
         {"reset", "no progress"}},
        {"daemon check command not written",
         RunStep::kDaemonCheck,
         0,
         StreamFailure::kNone,
         "qxcmd_d1_enter",
         false,
         {"'qxcmd_d1_enter' could not be written", "cable"},
         {"within 0 s", "XMODEM"}},
        {"load command not written",
         RunStep::kSendModule,
         0,
         StreamFailure::kNone,
         "qxcmd_d1_load 0 1048576",
         false,
         {"'qxcmd_d1_load 0 1048576' could not be written"},
         {"within 0 s", "XMODEM"}},
        {"reset command not written",
         RunStep::kResetBoard,
         0,
         StreamFailure::kNone,
         "qxcmd_d1_reset",
         false,
         {"'qxcmd_d1_reset' could not be written"},
         {"within 0 s"}},
        {"package not opened for want of descriptors",
         RunStep::kReadPackage,
         0,
         StreamFailure::kNone,
         "",
         true,
         {"step 'read-package'", "too many open files", "ulimit"},
         {"moved, changed or unreadable"}},
        {"connection not made for want of descriptors",
         RunStep::kConnect,
         0,
         StreamFailure::kNone,
         "",
         true,
         {"step 'connect'", "too many open files"},
         {"check the address"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOutcome outcome;
        outcome.verdict = RunVerdict::kFailed;
        outcome.failedStep = c.step;
        outcome.waitBudgetMs = c.budgetMs;
        outcome.streamFailure = c.stream;
        outcome.unwrittenCommand = c.command;
        outcome.tooManyOpenFiles = c.outOfFiles;
        // The two counts differ so that a swap shows: bytesHanded appears as 6000 bytes sent, and
        // bytesSent as the 4096 of them acknowledged.
        outcome.bytesSent = 4096;
        outcome.bytesHanded = 6000;
        RunExplanationContext context;
        // The link follows from the step: handshake, stream and connect cases run over TCP, the
        // rest over a serial port. The target is then chosen to match, an address with a port or a
        // device path.
        const bool tcp = c.step == RunStep::kHandshake || c.step == RunStep::kStream ||
                         c.step == RunStep::kConnect;
        context.link = tcp ? Link::kTcp : Link::kCom;
        context.target = context.link == Link::kTcp ? "receiver:3453" : "/dev/ttyUSB0";
        context.baud = 115200;
        context.defaultBaud = 115200;
        const std::string text = ExplainRunFailure(outcome, context);
        ExpectSays(text, c.says);
        for (const std::string& word : c.doesNotSay) {
            EXPECT_EQ(text.find(word), std::string::npos) << "'" << word << "' in: " << text;
        }
    }
    // A run that succeeded has nothing to explain, so the text is empty even with a default
    // context.
    RunOutcome succeeded;
    succeeded.verdict = RunVerdict::kSucceeded;
    EXPECT_EQ(ExplainRunFailure(succeeded, {}), "");
}

// A stream's figures say what they count: the bytes sent, and of them the ones the
// receiver acknowledged where the system tells; where it does not, that it does not, and
// a receiver that never closed after the end leaves the upgrade unconfirmed.
TEST(RunExplanation, AStreamSaysWhatItsBytesCount) {
    // Here says is one unbroken piece of the text, so the order of the figures and the words
    // between them are checked too, unlike the separate phrases of ExpectSays.
    const struct {
        StreamFailure stream;
        bool confirmed;
        const char* says;
    } cases[] = {
        {StreamFailure::kPeerClosed, true,
         "closed or reset the connection (1245165 bytes of the package sent, 100000 of them "
         "acknowledged by the receiver)"},
        {StreamFailure::kPeerClosed, false,
         "closed or reset the connection (1245165 bytes of the package sent; this computer's "
         "system does not tell how many the receiver acknowledged)"},
        {StreamFailure::kStalled, false, "for 30 s (1245165 bytes of the package sent; this"},
        {StreamFailure::kUnconfirmed, false,
         "this computer's system does not tell which bytes the receiver receiver:3453 "
         "acknowledged, and the receiver did not close the connection within 30 s of the "
         "package's end (all 1245165 bytes were sent): the upgrade cannot be confirmed"},
    };
    for (const auto& c : cases) {
        RunOutcome o;
        o.verdict = RunVerdict::kFailed;
        o.failedStep = RunStep::kStream;
        o.streamFailure = c.stream;
        // A connection closed by the receiver ends no wait, so it has no budget; the other
        // failures carry 30000, which the text gives as 30 s.
        o.waitBudgetMs = c.stream == StreamFailure::kPeerClosed ? 0 : 30000;
        o.bytesHanded = 1245165;
        o.bytesConfirmed = c.confirmed;
        // Without confirmation bytesSent equals bytesHanded, both 1245165. The numbers alone would
        // then read as if everything had been acknowledged, so the text has to go by
        // bytesConfirmed.
        o.bytesSent = c.confirmed ? 100000 : o.bytesHanded;
        RunExplanationContext context;
        context.link = Link::kTcp;
        context.target = "receiver:3453";
        const std::string text = ExplainRunFailure(o, context);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

// The Chinese explanation of every outcome says what the English one says: the same
// figures, the same target, the same step, and nothing where the English says nothing.
TEST(RunExplanation, ChineseSaysWhatEnglishSays) {
    // Collects each run of digits, including those inside names: KA842 yields 842. A multiset
    // ignores order, which may differ between the two languages, but still counts repeats, so a
    // figure given twice in one language and once in the other is caught.
    const auto numbers = [](const std::string& text) {
        std::multiset<std::string> found;
        static const std::regex number("[0-9]+");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
             it != std::sregex_iterator(); ++it) {
            found.insert(it->str());
        }
        return found;
    };
    size_t explained = 0;
    // Walks the steps by number from 0 up to and including kStartBoard. A step numbered after it
    // would not be visited until this bound is moved.
    for (int step = 0; step <= static_cast<int>(RunStep::kStartBoard); ++step) {
        for (const RunVerdict verdict : {RunVerdict::kFailed, RunVerdict::kStopped}) {
            // Each variant sets several fields at once instead of trying every combination. With
            // two verdicts and five variants, each step is explained ten times in each language.
            for (int variant = 0; variant < 5; ++variant) {
                RunOutcome o;
                o.verdict = verdict;
                o.failedStep = static_cast<RunStep>(step);
                // Variants 1 and 3 carry a wait of 15 s; 0, 2 and 4 carry none.
                o.waitBudgetMs = variant % 2 == 0 ? 0 : 15000;
                o.streamFailure = static_cast<StreamFailure>(variant);
                // Shifted by one against the stream failure, so the connect failure numbered 0 is
                // not used here.
                o.connectFailure = static_cast<ConnectFailure>(variant + 1);
                o.bytesSent = 4096;
                o.bytesHanded = 6000;
                o.bytesConfirmed = variant != 2;
                o.blocksResent = 3;
                o.answerTimeouts = 2;
                // Only this variant names two differing products, so only here can KA731 and KA842
                // turn up in the texts.
                if (variant == 3) {
                    o.packageProduct = "KA731";
                    o.boardProduct = "KA842";
                }
                RunExplanationContext c;
                c.target = "receiver:3453";
                c.baud = 38400;
                // Variants 2 to 4 mark the baud as the user's own choice, while the default stays
                // at a different rate, 115200 against 38400.
                c.userBaud = variant >= 2;
                c.defaultBaud = 115200;
                c.autoRestart = variant == 1;
                const std::string english = ExplainRunFailure(o, c, Language::kEnglish);
                const std::string chinese = ExplainRunFailure(o, c, Language::kChinese);
                SCOPED_TRACE(english);
                EXPECT_EQ(chinese.empty(), english.empty()) << chinese;
                // Catches a Chinese text that is merely the English one. When the English is empty
                // the Chinese must be empty as well, and comparing two empty strings would fail
                // here, so "x" stands in for it.
                EXPECT_NE(chinese, english.empty() ? "x" : english);
                EXPECT_EQ(numbers(chinese), numbers(english)) << chinese;
                for (const std::string word : {"receiver:3453", "KA731", "KA842", "--baud"}) {
                    // Compares presence only: a word may be missing from both texts, but not from
                    // just one of them.
                    EXPECT_EQ(chinese.find(word) == std::string::npos,
                              english.find(word) == std::string::npos)
                        << word << " in: " << chinese;
                }
                // Adds 1 for each non-empty English text.
                explained += !english.empty();
            }
        }
    }
    // Keeps the loop from passing on nothing: if both languages returned empty texts throughout,
    // the comparisons above would still agree. At least 61 outcomes must be explained.
    EXPECT_GT(explained, 60u);
    // The notice is built apart from the failure texts, so its wording is checked in full here,
    // with the 15 seconds passed in appearing in the sentence.
    EXPECT_EQ(PowerCycleNotice(15, Language::kChinese),
              "请立即给板卡重新上电: 工具将等待约 15 秒, 直到板卡进入升级程序");
}

}  // namespace
}  // namespace qxv::test
