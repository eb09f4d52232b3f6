// The slave worker's TCP path end to end: the engine and the socket client against
// the simulated upgrade service on a loopback port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <clocale>

#include "engines/slave_fixture.h"
#include "net/socket_comm.h"
#include "sim/tcp_upgrade_service.h"

namespace qxv::test {
namespace {

constexpr const char* kDoneOk = "\r\nUpdating done successfully!!!\r\n";
constexpr const char* kDoneFailed = "\r\nUpdating done Failed!!!\r\n";
constexpr const char* kReplyRefused = "TCP Connecting Reading test failed!\r\n";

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
        s.linkType = kLinkTcp;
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
        {"reply in two pieces", false, [](auto& o) { o.splitReply = true; }, "QX_VX_TCP", false},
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
    }
}

struct FailureCase {
    const char* name;
    std::function<void(TcpFixture&)> arrange;  // writes the package file (or not)
    std::function<void(TcpUpgradeOptions&)> fault;
    bool unreachable;
    std::function<std::string(const TcpFixture&)> reason;
};

TEST(SlaveTcpFailure, EachFailureEndsWithItsLineAndTheConnectionClosed) {
    auto package = [](size_t size) {
        return [size](TcpFixture& f) { WriteFile(f.packagePath, SlavePackageBytes(size)); };
    };
    const FailureCase cases[] = {
        {"unreachable receiver", package(100000), nullptr, true,
         [](const TcpFixture&) { return std::string("TCP Connect to Receiver failed!"); }},
        {"missing package", [](TcpFixture&) {}, nullptr, false,
         [](const TcpFixture& f) { return "failed to open file " + f.packagePath + "\n"; }},
        {"empty package", package(0), nullptr, false,
         [](const TcpFixture& f) { return "Firmware file " + f.packagePath + " is empty!"; }},
        {"model too long for its field",
         [](TcpFixture& f) {
             WriteFile(f.packagePath, SlavePackageBytes(1000));
             f.product.model = std::string(24, 'M');
         },
         nullptr, false,
         [](const TcpFixture&) {
             return "Model " + std::string(24, 'M') +
                    " is too long for the handshake record (at most 23 bytes)!";
         }},
        {"receiver closing mid-stream", package(16u << 20),
         [](auto& o) { o.closeAfterBytes = 65535; }, false,
         [](const TcpFixture&) { return std::string("Update FW writing failed!\r\n"); }},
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
        EXPECT_FALSE(f.run.worker->Succeeded());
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

TEST(SlaveTcpStop, ReleasesAWorkerWaitingForAReplyThatNeverComes) {
    TcpFixture f;
    WriteFile(f.packagePath, SlavePackageBytes(1000));
    TcpUpgradeOptions options;
    options.neverAnswer = true;
    TcpUpgradeService service(options);
    ASSERT_TRUE(service.Start()) << service.LastError();

    f.run.Start(f.Settings(service.PortText()), &f.link);
    ASSERT_TRUE(service.WaitRequests(1));
    f.run.worker->RequestStop();
    ASSERT_TRUE(f.run.WaitEndLine());

    const std::vector<std::string> texts = f.run.target.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], kReplyRefused);
    EXPECT_EQ(texts.back(), kDoneFailed);
    EXPECT_FALSE(f.link.IsConnected());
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
