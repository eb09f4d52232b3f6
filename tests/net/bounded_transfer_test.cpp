#include "net/bounded_transfer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/sleeper.h"
#include "net/blocked_call.h"
#include "sim/tcp_peer.h"

namespace qxv {
namespace {

using test::StartBlocked;

// Budgets no test may reach: a wait that is not released by what the test does hangs
// the test instead of passing by its budget.
constexpr int kEndless = INT_MAX / 2;

// A loopback listener whose connection the test handles by hand. A small receive buffer
// keeps its window small, so what it does not read stays unacknowledged at the sender.
class ManualPeer {
  public:
    explicit ManualPeer(int receiveBuffer) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = std::to_string(ntohs(address.sin_port));
    }
    ~ManualPeer() {
        if (fd_ >= 0) {
            close(fd_);
        }
        close(listener_);
    }
    const std::string& PortText() const { return port_; }
    int Accept() { return fd_ = accept(listener_, nullptr, nullptr); }
    // Closes with a reset, as a receiver does that gives up with bytes unread.
    void Reset() {
        const linger abort{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(fd_);
        fd_ = -1;
    }

  private:
    int listener_ = -1;
    int fd_ = -1;
    std::string port_;
};

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 13 + (i >> 8));
    }
    return bytes;
}

// Sends until the link takes nothing more at once: the peer's window and this side's
// send buffer are full.
void FillUntilFull(CSocketComm& link) {
    const std::string chunk(1 << 16, 'f');
    while (link.Send(chunk.data(), static_cast<int>(chunk.size()), 0) > 0) {
    }
}

TEST(ReceiveWhole, GathersARecordThatComesInPieces) {
    const std::string record = Pattern(112);
    const std::vector<std::vector<size_t>> splits = {{112}, {100, 12}, {1, 50, 60, 1}};
    for (const std::vector<size_t>& pieces : splits) {
        SCOPED_TRACE(pieces.size());
        TcpPeer peer([&](TcpPeer::Connection& c) {
            size_t at = 0;
            for (size_t piece : pieces) {
                c.Write(std::string_view(record).substr(at, piece));
                at += piece;
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            c.StaySilent();
        });
        CSocketComm link;
        ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
        char got[112] = {};
        ASSERT_EQ(ReceiveWhole(link, got, 112, kEndless), 112);
        EXPECT_EQ(std::string(got, 112), record);
    }
}

TEST(ReceiveWhole, EndsWhenThePeerClosesOrTheBudgetRunsOut) {
    char got[112] = {};

    // The peer sent part of the record and closed: what came, without waiting on.
    TcpPeer closing([](TcpPeer::Connection& c) {
        c.Write(std::string(100, 'r'));
        c.Close();
    });
    CSocketComm link;
    ASSERT_TRUE(link.Connect("127.0.0.1", closing.PortText()));
    EXPECT_EQ(ReceiveWhole(link, got, 112, kEndless), 100);

    // A peer that never answers: nothing, after the whole budget and not more.
    InstantSleeper sleeper;
    ScopedSleeper scoped(sleeper);
    TcpPeer silent(TcpPeer::StaySilent());
    CSocketComm waiting;
    ASSERT_TRUE(waiting.Connect("127.0.0.1", silent.PortText()));
    EXPECT_EQ(ReceiveWhole(waiting, got, 112, 20000), 0);
    EXPECT_EQ(sleeper.TotalMs(), 20000);
    EXPECT_TRUE(waiting.IsConnected());
}

TEST(SendWhole, SendsEverythingOrStopsAfterTheStallBudget) {
    // A reading peer gets every byte, in order.
    const std::string data = Pattern(8 << 20);
    TcpPeer reader;
    CSocketComm link;
    ASSERT_TRUE(link.Connect("127.0.0.1", reader.PortText()));
    EXPECT_EQ(SendWhole(link, data.data(), static_cast<int>(data.size()), 30000),
              static_cast<int>(data.size()));
    link.Disconnect();
    ASSERT_TRUE(reader.WaitFinished(0));
    EXPECT_TRUE(reader.Received(0) == data);

    // A peer that stops reading: what was taken, once no byte went for the stall budget.
    InstantSleeper sleeper;
    ScopedSleeper scoped(sleeper);
    ManualPeer stalled(4096);
    CSocketComm stuck;
    ASSERT_TRUE(stuck.Connect("127.0.0.1", stalled.PortText()));
    ASSERT_GE(stalled.Accept(), 0);
    const int sent = SendWhole(stuck, data.data(), static_cast<int>(data.size()), 30000);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<int>(data.size()));
    EXPECT_GE(sleeper.TotalMs(), 30000);
    EXPECT_TRUE(stuck.IsConnected());
}

TEST(WaitAcknowledged, TrueOnceThePeerHasEveryByte) {
    const std::string data = Pattern(1 << 20);
    struct Case {
        const char* name;
        TcpPeer::Handler handler;
    };
    const Case cases[] = {
        {"peer reads on", TcpPeer::Record()},
        {"peer reads all, then closes its side",
         [&](TcpPeer::Connection& c) {
             c.ReadExact(data.size());
             c.Close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpPeer peer(c.handler);
        CSocketComm link;
        ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
        ASSERT_EQ(SendWhole(link, data.data(), static_cast<int>(data.size()), kEndless),
                  static_cast<int>(data.size()));
        EXPECT_TRUE(WaitAcknowledged(link, kEndless));
        EXPECT_EQ(link.UnacknowledgedBytes(), 0);
    }
}

TEST(WaitAcknowledged, FalseOnAResetAStallOrNoConnection) {
    CSocketComm idle;
    EXPECT_EQ(idle.UnacknowledgedBytes(), -1);
    EXPECT_FALSE(WaitAcknowledged(idle, kEndless));

    // The peer gives up with the bytes unread: the reset ends the wait.
    {
        ManualPeer peer(4096);
        CSocketComm link;
        ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
        ASSERT_GE(peer.Accept(), 0);
        FillUntilFull(link);
        EXPECT_GT(link.UnacknowledgedBytes(), 0);
        peer.Reset();
        EXPECT_FALSE(WaitAcknowledged(link, kEndless));
    }
    // The peer takes nothing more: false once nothing moved for the stall budget.
    {
        InstantSleeper sleeper;
        ScopedSleeper scoped(sleeper);
        ManualPeer peer(4096);
        CSocketComm link;
        ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
        ASSERT_GE(peer.Accept(), 0);
        FillUntilFull(link);
        EXPECT_FALSE(WaitAcknowledged(link, 30000));
        EXPECT_GE(sleeper.TotalMs(), 30000);
        EXPECT_TRUE(link.IsConnected());
    }
}

// Stop and Exit end a run by disconnecting the link from another thread: each wait
// must end then, whatever its budget.
TEST(BoundedTransfer, DisconnectFromAnotherThreadEndsEachWait) {
    const std::string data = Pattern(64 << 20);
    struct Case {
        const char* name;
        std::function<bool(CSocketComm&)> wait;  // true when the wait came to its goal
    };
    const Case cases[] = {
        {"ReceiveWhole",
         [](CSocketComm& link) {
             char buffer[112];
             return ReceiveWhole(link, buffer, sizeof buffer, kEndless) == 112;
         }},
        {"SendWhole",
         [&](CSocketComm& link) {
             const int size = static_cast<int>(data.size());
             return SendWhole(link, data.data(), size, kEndless) == size;
         }},
        {"WaitAcknowledged",
         [](CSocketComm& link) {
             FillUntilFull(link);
             return WaitAcknowledged(link, kEndless);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualPeer peer(4096);
        CSocketComm link;
        ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
        ASSERT_GE(peer.Accept(), 0);
        auto result = StartBlocked([&] { return c.wait(link); });
        link.Disconnect();
        EXPECT_FALSE(result.get());
    }
}

}  // namespace
}  // namespace qxv
