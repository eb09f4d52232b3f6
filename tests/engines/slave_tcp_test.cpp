// The slave worker's TCP path end to end: the engine and the socket client against
// the simulated upgrade service on a loopback port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <clocale>

#include "core/sleeper.h"
#include "engines/run_explanation.h"
#include "engines/slave_fixture.h"
#include "net/socket_comm.h"
#include "sim/tcp_upgrade_service.h"

namespace qxv::test {
namespace {

constexpr const char* kDoneOk = "\r\nUpdating done successfully!!!\r\n";
constexpr const char* kDoneFailed = "\r\nUpdating done Failed!!!\r\n";
constexpr const char* kReplyRefused = "TCP Connecting Reading test failed!\r\n";
constexpr const char* kWriteFailed = "Update FW writing failed!\r\n";
constexpr const char* kConnectFailed = "TCP Connect to Receiver failed!";

// A stop must end a waiting run at once; the receiver waits are bounded at 20 and 30 s,
// so an end within this bound came from the stop.
constexpr int kStopEndsWithinMs = 5000;

struct TcpFixture {
    TempDir dir;
    ProductInfo product = SlaveProduct();
    CSocketManager link;
    SlaveRun run;
    std::string packagePath = dir.File("board.pkg");

    UpgradeSettings Settings(const std::string& port, bool reboot = false) {
        UpgradeSettings s;
        s.packagePath = packagePath;
        s.product = &product;
        s.linkType = Link::kTcp;
        s.receiverIp = "127.0.0.1";
        s.receiverPort = port;
        s.rebootAfterUpgrade = reboot;
        return s;
    }
    // Runs to the end line and returns the lines shown.
    std::vector<std::string> RunTo(const std::string& port, bool reboot = false) {
        run.Start(Settings(port, reboot), &link);
        EXPECT_TRUE(run.WaitEndLine());
        EXPECT_TRUE(run.worker->WaitRunFinished(10000));
        return run.target.Texts();
    }
};

// A port on which nothing listens.
std::string ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return std::to_string(ntohs(a.sin_port));
}

struct HandshakeCase {
    const char* name;
    bool reboot;
    std::function<void(TcpUpgradeOptions&)> fault;
    const char* requestWord;
    bool succeeds;
};

TEST(SlaveTcpHandshake, RequestWordsAndReplyChecks) {
    const HandshakeCase cases[] = {
        {"reboot word", true, nullptr, "REBOOT_UPDATED", true},
        {"plain word", false, nullptr, "QX_VX_TCP", true},
        {"reply with the plain word to a reboot request", true, [](auto& o) { o.wrongWord = true; },
         "REBOOT_UPDATED", false},
        {"reply with the reboot word to a plain request", false,
         [](auto& o) { o.wrongWord = true; }, "QX_VX_TCP", false},
        {"reply in two pieces", false, [](auto& o) { o.splitReply = true; }, "QX_VX_TCP", true},
        {"reply of record type 1", false, [](auto& o) { o.wrongType = true; }, "QX_VX_TCP", false},
        {"reply magic byte-swapped", false, [](auto& o) { o.swappedMagic = true; }, "QX_VX_TCP",
         false},
    };
    for (const HandshakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TcpFixture f;
        const std::vector<uint8_t> bytes = SlavePackageBytes(5000);
        WriteFile(f.packagePath, bytes);
        TcpUpgradeOptions options;
        options.model = "N20";
        options.package = bytes;
        if (c.fault) {
            c.fault(options);
        }
        TcpUpgradeService service(options);
        ASSERT_TRUE(service.Start()) << service.LastError();

        const std::vector<std::string> texts = f.RunTo(service.PortText(), c.reboot);
        ASSERT_TRUE(service.WaitSessions(1));
        const TcpUpgradeSession session = service.Sessions()[0];
        EXPECT_TRUE(session.requestOk) << session.problem;
        EXPECT_EQ(session.word, c.requestWord);
        EXPECT_EQ(session.model, "N20");
        EXPECT_EQ(session.announcedSize, 5000u);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.succeeds ? kDoneOk : kDoneFailed);
        if (c.succeeds) {
            EXPECT_TRUE(session.complete) << session.problem;
        } else {
            ASSERT_GE(texts.size(), 2u);
            EXPECT_EQ(texts[texts.size() - 2], kReplyRefused);
            EXPECT_EQ(session.streamBytes, 0u);
        }
        EXPECT_FALSE(f.link.IsConnected());
        EXPECT_EQ(f.run.target.StartStates().back(), true);
    }
}

TEST(SlaveTcpStream, ChunksAndProgress) {
    struct Row {
        size_t size;
        std::vector<int32_t> positions;
    };
    // 100000 bytes: 65535 + 34465. 65535 bytes: one full chunk, then a send of nothing.
    const Row rows[] = {{100000, {0, 1, 2}}, {65535, {0, 1, 2}}, {65534, {0, 1}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        TcpFixture f;
        const std::vector<uint8_t> bytes = SlavePackageBytes(r.size);
        WriteFile(f.packagePath, bytes);
        TcpUpgradeOptions options;
        options.package = bytes;
        TcpUpgradeService service(options);
        ASSERT_TRUE(service.Start()) << service.LastError();

        const std::vector<std::string> texts = f.RunTo(service.PortText());
        ASSERT_TRUE(service.WaitSessions(1));
        const TcpUpgradeSession session = service.Sessions()[0];
        EXPECT_TRUE(session.complete) << session.problem;
        EXPECT_EQ(session.announcedSize, r.size);
        EXPECT_EQ(texts.back(), kDoneOk);
        EXPECT_EQ(f.run.target.RangeMax(), static_cast<int32_t>(r.size / 65535 + 1));
        EXPECT_EQ(f.run.PositionsAfterLastRange(), r.positions);
        EXPECT_TRUE(f.run.worker->Succeeded());
        const RunOutcome outcome = f.run.worker->Outcome();
        EXPECT_EQ(outcome.bytesSent, static_cast<int64_t>(r.size));
        EXPECT_EQ(f.run.worker->Meter().bytesTotal.load(), static_cast<int64_t>(r.size));
        EXPECT_GT(outcome.transferTime.count(), 0);
    }
}

struct FailureCase {
    const char* name;
    std::function<void(TcpFixture&)> arrange;  // writes the package file (or not)
    std::function<void(TcpUpgradeOptions&)> fault;
    bool unreachable;
    std::function<std::string(const TcpFixture&)> reason;
    RunStep step;  // the step the outcome names
    StreamFailure stream = StreamFailure::kNone;
};

TEST(SlaveTcpFailure, EachFailureEndsWithItsLineAndTheConnectionClosed) {
    auto package = [](size_t size) {
        return [size](TcpFixture& f) { WriteFile(f.packagePath, SlavePackageBytes(size)); };
    };
    const FailureCase cases[] = {
        {"unreachable receiver", package(100000), nullptr, true,
         [](const TcpFixture&) { return std::string("TCP Connect to Receiver failed!"); },
         RunStep::kConnect},
        {"missing package", [](TcpFixture&) {}, nullptr, false,
         [](const TcpFixture& f) { return "failed to open file " + f.packagePath + "\n"; },
         RunStep::kReadPackage},
        {"empty package", package(0), nullptr, false,
         [](const TcpFixture& f) { return "Firmware file " + f.packagePath + " is empty!"; },
         RunStep::kReadPackage},
        {"model too long for its field",
         [](TcpFixture& f) {
             WriteFile(f.packagePath, SlavePackageBytes(1000));
             f.product.model = std::string(24, 'M');
         },
         nullptr, false,
         [](const TcpFixture&) {
             return "Model " + std::string(24, 'M') +
                    " is too long for the handshake record (at most 23 bytes)!";
         },
         RunStep::kHandshake},
        {"receiver closing mid-stream", package(16u << 20),
         [](auto& o) { o.closeAfterBytes = 65535; }, false,
         [](const TcpFixture&) { return std::string("Update FW writing failed!\r\n"); },
         RunStep::kStream, StreamFailure::kPeerClosed},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TcpFixture f;
        c.arrange(f);
        TcpUpgradeOptions options;
        if (c.fault) {
            c.fault(options);
        }
        TcpUpgradeService service(options);
        ASSERT_TRUE(service.Start()) << service.LastError();
        const std::string port = c.unreachable ? ClosedPort() : service.PortText();

        const std::vector<std::string> texts = f.RunTo(port);
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], c.reason(f));
        EXPECT_EQ(texts.back(), kDoneFailed);
        ASSERT_TRUE(f.run.worker->WaitRunFinished(10000));
        EXPECT_FALSE(f.run.worker->Succeeded());
        EXPECT_EQ(f.run.worker->Outcome().failedStep, c.step);
        EXPECT_EQ(f.run.worker->Outcome().failingLine, c.reason(f));
        EXPECT_EQ(f.run.worker->Outcome().streamFailure, c.stream);
        // A receiver that ends the connection is no wait that ran out.
        EXPECT_EQ(f.run.worker->Outcome().waitBudgetMs, 0);
        EXPECT_FALSE(f.link.IsConnected());
        EXPECT_EQ(f.run.target.StartStates().back(), true);
        if (!c.unreachable) {
            // The connection that was made is given up; the service saw it end.
            ASSERT_TRUE(service.WaitSessions(1));
            EXPECT_FALSE(service.Sessions()[0].complete);
        }
    }
}

TEST(SlaveTcpFailure, UnreachableReceiverAfterTheBarWasSet) {
    TcpFixture f;
    WriteFile(f.packagePath, SlavePackageBytes(200000));
    f.RunTo(ClosedPort());
    EXPECT_EQ(f.run.target.RangeMax(), 200000 / 65535 + 1);
    EXPECT_EQ(f.run.PositionsAfterLastRange(), std::vector<int32_t>{0});
}

// A stop disconnects the link under the waiting worker: the run ends at once with the
// failure of the step it was in, long before any of the receiver budgets runs out.
TEST(SlaveTcpStop, ReleasesAWorkerWaitingForTheReceiver) {
    struct Case {
        const char* name;
        size_t size;
        std::function<void(TcpUpgradeOptions&)> fault;
        const char* line;
    };
    const Case cases[] = {
        {"reply that never comes", 1000, [](auto& o) { o.neverAnswer = true; }, kReplyRefused},
        {"stream the receiver stopped taking", 16u << 20, [](auto& o) { o.holdStream = true; },
         kWriteFailed},
        {"package sent, never acknowledged", 40000, [](auto& o) { o.holdStream = true; },
         kWriteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpFixture f;
        WriteFile(f.packagePath, SlavePackageBytes(c.size));
        TcpUpgradeOptions options;
        c.fault(options);
        TcpUpgradeService service(options);
        ASSERT_TRUE(service.Start()) << service.LastError();

        f.run.Start(f.Settings(service.PortText()), &f.link);
        ASSERT_TRUE(service.WaitRequests(1));
        if (!options.neverAnswer) {
            ASSERT_TRUE(WaitUntil([&] {
                return f.run.target.HasText(
                    "Connection established with recevier: 127.0.0.1 on port " +
                    service.PortText() + "\r\n");
            }));
        }
        f.run.worker->RequestStop();
        ASSERT_TRUE(WaitUntil(
            [&] { return f.run.target.HasText(kDoneOk) || f.run.target.HasText(kDoneFailed); },
            kStopEndsWithinMs));

        const std::vector<std::string> texts = f.run.target.Texts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], c.line);
        EXPECT_EQ(texts.back(), kDoneFailed);
        EXPECT_FALSE(f.link.IsConnected());
    }
}

// A receiver that accepted the connection and then goes quiet holds the run no longer
// than its budget: 20 s for the whole reply, 30 s without progress on the stream or
// while the receiver has not acknowledged the last bytes.
TEST(SlaveTcpBounds, AQuietReceiverEndsTheRunAfterItsBudget) {
    struct Case {
        const char* name;
        size_t size;
        std::function<void(TcpUpgradeOptions&)> fault;
        const char* line;
        int64_t budgetMs;
        StreamFailure stream;
    };
    const Case cases[] = {
        {"reply that never comes", 1000, [](auto& o) { o.neverAnswer = true; }, kReplyRefused,
         20000, StreamFailure::kNone},
        {"stream the receiver stopped taking", 16u << 20, [](auto& o) { o.holdStream = true; },
         kWriteFailed, 30000, StreamFailure::kStalled},
        {"package sent, never acknowledged", 40000, [](auto& o) { o.holdStream = true; },
         kWriteFailed, 30000, StreamFailure::kNotAcknowledged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpFixture f;
        WriteFile(f.packagePath, SlavePackageBytes(c.size));
        TcpUpgradeOptions options;
        c.fault(options);
        TcpUpgradeService service(options);
        ASSERT_TRUE(service.Start()) << service.LastError();
        // Waits are real until the receiver has gone quiet; from then on the budget runs
        // out at once. The line comes on the worker thread before the stream starts.
        SilenceSleeper sleeper;
        sleeper.SetSilent(options.neverAnswer);
        f.run.target.SetLineHook([&sleeper](const std::string& text) {
            if (text.rfind("Connection established with recevier: ", 0) == 0) {
                sleeper.SetSilent(true);
            }
        });
        ScopedSleeper scoped(sleeper);

        const std::vector<std::string> texts = f.RunTo(service.PortText());
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], c.line);
        EXPECT_EQ(texts.back(), kDoneFailed);
        EXPECT_FALSE(f.run.worker->Succeeded());
        EXPECT_FALSE(f.link.IsConnected());
        EXPECT_EQ(f.run.target.StartStates().back(), true);
        const RunOutcome outcome = f.run.worker->Outcome();
        EXPECT_EQ(outcome.waitBudgetMs, c.budgetMs);
        EXPECT_EQ(outcome.streamFailure, c.stream);
        // The whole budget was waited, and for the reply not more.
        EXPECT_GE(sleeper.TotalMs(), c.budgetMs);
        if (options.neverAnswer) {
            EXPECT_LT(sleeper.TotalMs(), c.budgetMs + 100);
        }
    }
}

// Success means the receiver has the package: a receiver that resets the connection
// before it took the package fails the run, every time, even when this computer's
// system had taken every byte.
TEST(SlaveTcpDelivery, AReceiverThatResetsBeforeItHasThePackageFailsTheRun) {
    const std::vector<uint8_t> bytes = SlavePackageBytes(102448);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        TcpFixture f;
        WriteFile(f.packagePath, bytes);
        TcpUpgradeOptions options;
        options.package = bytes;
        options.closeAfterBytes = 1000;
        TcpUpgradeService service(options);
        ASSERT_TRUE(service.Start()) << service.LastError();

        const std::vector<std::string> texts = f.RunTo(service.PortText());
        ASSERT_TRUE(service.WaitSessions(1));
        EXPECT_LT(service.Sessions()[0].streamBytes, bytes.size());
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], kWriteFailed);
        EXPECT_EQ(texts.back(), kDoneFailed);
        EXPECT_FALSE(f.run.worker->Succeeded());
        EXPECT_FALSE(f.link.IsConnected());
    }
}

// A receiver whose system acknowledged the whole package while its application gives
// up on it a moment later (a reset after a delay, as a busy receiver does) fails the
// run: the connection is half-closed after the last acknowledgement and the receiver
// has a grace to object in.
TEST(SlaveTcpDelivery, AReceiverThatResetsSoonAfterItsSystemHasThePackageFailsTheRun) {
    const std::vector<uint8_t> bytes = SlavePackageBytes(40000);  // fits its receive buffer
    TcpFixture f;
    WriteFile(f.packagePath, bytes);
    TcpUpgradeOptions options;
    options.package = bytes;
    options.closeAfterBytes = 1000;
    options.resetDelayMs = 300;
    TcpUpgradeService service(options);
    ASSERT_TRUE(service.Start()) << service.LastError();

    const std::vector<std::string> texts = f.RunTo(service.PortText());
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], kWriteFailed);
    EXPECT_EQ(texts.back(), kDoneFailed);
    const RunOutcome outcome = f.run.worker->Outcome();
    EXPECT_EQ(outcome.failedStep, RunStep::kStream);
    EXPECT_EQ(outcome.streamFailure, StreamFailure::kPeerClosed);
    EXPECT_FALSE(f.link.IsConnected());
}

// A receiver that closes mid-stream is reported with what its system acknowledged, not
// with what this computer's system took (its buffers hold far more than the receiver's
// small window).
TEST(SlaveTcpDelivery, ACloseMidStreamCountsTheBytesTheReceiverAcknowledged) {
    const std::vector<uint8_t> bytes = SlavePackageBytes(4u << 20);
    TcpFixture f;
    WriteFile(f.packagePath, bytes);
    TcpUpgradeOptions options;
    options.package = bytes;
    options.closeAfterBytes = 100000;
    TcpUpgradeService service(options);
    ASSERT_TRUE(service.Start()) << service.LastError();

    const std::vector<std::string> texts = f.RunTo(service.PortText());
    ASSERT_TRUE(service.WaitSessions(1));
    ASSERT_EQ(service.Sessions()[0].streamBytes, 100000u);
    EXPECT_EQ(texts.back(), kDoneFailed);
    const RunOutcome outcome = f.run.worker->Outcome();
    EXPECT_EQ(outcome.streamFailure, StreamFailure::kPeerClosed);
    EXPECT_TRUE(outcome.bytesConfirmed);
    // What it read, and at most its receive window more.
    EXPECT_GE(outcome.bytesSent, 100000);
    EXPECT_LT(outcome.bytesSent, 100000 + 65536);
    EXPECT_GE(outcome.bytesHanded, outcome.bytesSent);
    RunExplanationContext context;
    context.link = Link::kTcp;
    context.target = "127.0.0.1:" + service.PortText();
    EXPECT_NE(ExplainRunFailure(outcome, context)
                  .find("bytes of the package sent, " + std::to_string(outcome.bytesSent) +
                        " of them acknowledged by the receiver"),
              std::string::npos);
}

// Where the system does not tell what the receiver acknowledged (an older Windows, Wine),
// only the receiver's clean close after the end of the stream confirms the upgrade: a
// receiver that stays open, or one that never took the stream, fails the run, and its
// figures say they are the bytes sent.
TEST(SlaveTcpDelivery, WithoutAcknowledgementsOnlyTheReceiversCloseConfirms) {
    struct Case {
        const char* name;
        size_t size;
        std::function<void(TcpUpgradeOptions&)> receiver;
        bool quiet;  // the budgets run out at once after the handshake
        bool succeeds;
        StreamFailure failure;
    };
    const Case cases[] = {
        {"receiver that closes once it has the package", 1u << 20, [](auto&) {}, false, true,
         StreamFailure::kNone},
        {"receiver that stays open", 2000, [](auto& o) { o.stayOpen = true; }, true, false,
         StreamFailure::kUnconfirmed},
        {"receiver that never took the stream", 2000, [](auto& o) { o.holdStream = true; }, false,
         false, StreamFailure::kPeerClosed},
        {"receiver that stopped taking the stream", 1u << 20, [](auto& o) { o.holdStream = true; },
         true, false, StreamFailure::kStalled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpFixture f;
        f.link.SetAcknowledgementsUntold(true);
        const std::vector<uint8_t> bytes = SlavePackageBytes(c.size);
        WriteFile(f.packagePath, bytes);
        TcpUpgradeOptions options;
        options.package = bytes;
        c.receiver(options);
        TcpUpgradeService service(options);
        ASSERT_TRUE(service.Start()) << service.LastError();
        SilenceSleeper sleeper;
        f.run.target.SetLineHook([&](const std::string& text) {
            if (c.quiet && text.rfind("Connection established with recevier: ", 0) == 0) {
                sleeper.SetSilent(true);
            }
        });
        ScopedSleeper scoped(sleeper);

        const std::vector<std::string> texts = f.RunTo(service.PortText());
        EXPECT_FALSE(f.link.TellsAcknowledged());
        EXPECT_EQ(texts.back(), c.succeeds ? kDoneOk : kDoneFailed);
        const RunOutcome outcome = f.run.worker->Outcome();
        EXPECT_EQ(outcome.streamFailure, c.failure);
        if (c.succeeds) {
            EXPECT_EQ(outcome.bytesSent, static_cast<int64_t>(c.size));
            EXPECT_TRUE(outcome.bytesConfirmed);
        } else {
            EXPECT_FALSE(outcome.bytesConfirmed);
            EXPECT_EQ(outcome.bytesSent, outcome.bytesHanded);
        }
        if (c.failure == StreamFailure::kUnconfirmed) {
            EXPECT_EQ(outcome.waitBudgetMs, 30000);
            EXPECT_GE(sleeper.TotalMs(), 30000);
        }
    }
}

// The socket client is the owner's and serves its next run: Start comes back only once
// the run has shown its end line and let go of the connection, whatever the end.
TEST(SlaveTcpStart, StartComesBackOnlyAfterTheEndLineAndTheDisconnect) {
    struct Case {
        const char* name;
        int64_t closeAfterBytes;
        const char* endLine;
    };
    const Case cases[] = {
        {"success", -1, kDoneOk},
        {"receiver closing mid-stream", 65535, kDoneFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpFixture f;
        const std::vector<uint8_t> bytes = SlavePackageBytes(1u << 20);
        WriteFile(f.packagePath, bytes);
        TcpUpgradeOptions options;
        options.package = bytes;
        options.closeAfterBytes = c.closeAfterBytes;
        TcpUpgradeService service(options);
        ASSERT_TRUE(service.Start()) << service.LastError();
        std::vector<std::string> seenAtStart;  // per enable: connected?, end line shown?
        f.run.target.SetStartHook([&](bool enable) {
            if (enable) {
                seenAtStart.push_back(std::string(f.link.IsConnected() ? "connected" : "free") +
                                      (f.run.target.HasText(c.endLine) ? ", ended" : ""));
            }
        });

        f.RunTo(service.PortText());
        EXPECT_EQ(seenAtStart, std::vector<std::string>{"free, ended"});
        EXPECT_EQ(f.run.target.StartStates(), (std::vector<bool>{false, true}));
    }
}

// Out of file descriptors, the run says so instead of blaming the package. The run
// with descriptors to spare comes first: it also lets the sanitizers of a test build
// take their first look at each type while they can still open what they need.
TEST(SlaveTcpFailure, TooManyOpenFilesIsSaidAsSuch) {
    const struct {
        const char* name;
        bool noDescriptorLeft;
    } cases[] = {{"descriptors to spare", false}, {"no descriptor left", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcpFixture f;
        WriteFile(f.packagePath, SlavePackageBytes(5000));
        TcpUpgradeService service;
        ASSERT_TRUE(service.Start()) << service.LastError();
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit limit = saved;
        if (c.noDescriptorLeft) {
            // The process may open no more descriptors while the run opens its own.
            limit.rlim_cur = 0;
        }
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        f.run.Start(f.Settings(service.PortText()), &f.link);
        const bool ended = f.run.WaitEndLine() && f.run.worker->WaitRunFinished(10000);
        setrlimit(RLIMIT_NOFILE, &saved);
        ASSERT_TRUE(ended);

        const RunOutcome outcome = f.run.worker->Outcome();
        EXPECT_EQ(outcome.tooManyOpenFiles, c.noDescriptorLeft);
        if (!c.noDescriptorLeft) {
            EXPECT_EQ(outcome.verdict, RunVerdict::kSucceeded);
            continue;
        }
        EXPECT_EQ(outcome.verdict, RunVerdict::kFailed);
        EXPECT_EQ(outcome.failedStep, RunStep::kReadPackage);
        RunExplanationContext context;
        context.link = Link::kTcp;
        context.target = "127.0.0.1:" + service.PortText();
        const std::string why = ExplainRunFailure(outcome, context);
        EXPECT_NE(why.find("too many open files"), std::string::npos) << why;
    }
}

// A blank network address reaches the engine as 0.0.0.0, which on Linux would connect
// to this computer.
TEST(SlaveTcpFailure, TheAnyAddressIsNoReceiver) {
    TcpFixture f;
    WriteFile(f.packagePath, SlavePackageBytes(5000));
    TcpUpgradeService service;
    ASSERT_TRUE(service.Start("0.0.0.0")) << service.LastError();

    UpgradeSettings settings = f.Settings(service.PortText());
    settings.receiverIp = "0.0.0.0";
    f.run.Start(settings, &f.link);
    ASSERT_TRUE(f.run.WaitEndLine());
    const std::vector<std::string> texts = f.run.target.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], kConnectFailed);
    EXPECT_EQ(texts.back(), kDoneFailed);
    EXPECT_TRUE(service.Sessions().empty());
}

// The package path is opened as given: a non-ASCII name under the C locale (the default
// of services and cron jobs) is the file that validation read.
TEST(SlaveTcpStream, NonAsciiPackagePathUnderTheCLocale) {
    struct LocaleGuard {
        std::string saved = std::setlocale(LC_ALL, nullptr);
        LocaleGuard() { std::setlocale(LC_ALL, "C"); }
        ~LocaleGuard() { std::setlocale(LC_ALL, saved.c_str()); }
    } guard;
    TcpFixture f;
    f.packagePath = f.dir.File("固件 Ünïcode.pkg");
    const std::vector<uint8_t> bytes = SlavePackageBytes(70000);
    WriteFile(f.packagePath, bytes);
    TcpUpgradeOptions options;
    options.package = bytes;
    TcpUpgradeService service(options);
    ASSERT_TRUE(service.Start()) << service.LastError();

    const std::vector<std::string> texts = f.RunTo(service.PortText());
    ASSERT_TRUE(service.WaitSessions(1));
    EXPECT_TRUE(service.Sessions()[0].complete) << service.Sessions()[0].problem;
    EXPECT_EQ(texts.back(), kDoneOk);
}

}  // namespace
}  // namespace qxv::test
