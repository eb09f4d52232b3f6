#include "net/bounded_transfer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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
    // Reads until size bytes came (or the link ends); the count read.
    size_t Read(size_t size) {
        std::vector<char> buffer(size);
        size_t got = 0;
        while (got < size) {
            const ssize_t n = recv(fd_, buffer.data() + got, size - got, 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        return got;
    }
    void Write(const std::string& bytes) { send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Closes cleanly (a FIN), as a receiver does that has read everything.
    void Close() {
        close(fd_);
        fd_ = -1;
    }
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

// Lets every wait on a socket block for real and counts the pauses asked of it, so a
// test sees whether a wait ended on the socket or by pausing.
class PauseCounter final : public Sleeper {
  public:
    void SleepMs(int ms) override { total_ += ms; }
    int64_t TotalMs() const { return total_.load(); }

  private:
    std::atomic<int64_t> total_{0};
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
    LinkWait end = LinkWait::kDone;
    const int sent = SendWhole(stuck, data.data(), static_cast<int>(data.size()), 30000, &end);
    EXPECT_EQ(end, LinkWait::kTimedOut);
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
        LinkWait end = LinkWait::kDone;
        EXPECT_FALSE(WaitAcknowledged(link, kEndless, &end));
        EXPECT_EQ(end, LinkWait::kFailed);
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
        LinkWait end = LinkWait::kDone;
        EXPECT_FALSE(WaitAcknowledged(link, 30000, &end));
        EXPECT_EQ(end, LinkWait::kTimedOut);
        EXPECT_GE(sleeper.TotalMs(), 30000);
        EXPECT_TRUE(link.IsConnected());
    }
}

// A peer that is slow to read fills the socket: the sender waits on the socket until
// it takes more, and the end of the delivery (the last acknowledgement, the peer's
// close after the half-close) is seen on the socket too, never by pausing.
TEST(BoundedTransfer, WaitsOnTheSocketNotInPauses) {
    const std::string data = Pattern(8 << 20);
    TcpPeer peer([&](TcpPeer::Connection& c) {
        std::string got;
        while (got.size() < data.size()) {
            const std::string piece = c.ReadSome();
            if (piece.empty()) {
                break;
            }
            got += piece;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        c.Close();
    });
    PauseCounter sleeper;
    ScopedSleeper scoped(sleeper);
    CSocketComm link;
    ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
    EXPECT_EQ(SendWhole(link, data.data(), static_cast<int>(data.size()), kEndless),
              static_cast<int>(data.size()));
    EXPECT_TRUE(WaitAcknowledged(link, kEndless));
    EXPECT_TRUE(HalfCloseWithGrace(link, kEndless));
    EXPECT_EQ(sleeper.TotalMs(), 0);
    ASSERT_TRUE(peer.WaitFinished(0));
    EXPECT_TRUE(peer.Received(0) == data);
}

// After the last acknowledgement the connection is half-closed and the peer may still
// object: its system acknowledged bytes that its application can still refuse. A reset
// then fails the delivery; a clean close ends the grace at once, and silence through
// the whole grace is no failure either.
TEST(HalfCloseWithGrace, AResetFailsACloseOrSilenceDoesNot) {
    const std::string data = Pattern(40000);  // fits the peer's receive buffer
    struct Case {
        const char* name;
        std::function<void(ManualPeer&)> peerAfterAcknowledged;
        bool silent;  // the grace runs out (through an instant sleeper)
        bool delivered;
    };
    const Case cases[] = {
        {"reads all, closes",
         [&](ManualPeer& p) {
             p.Read(data.size());
             p.Close();
         },
         false, true},
        {"reads all, answers, closes",
         [&](ManualPeer& p) {
             p.Read(data.size());
             p.Write("done");
             p.Close();
         },
         false, true},
        {"reads all, says nothing more", [&](ManualPeer& p) { p.Read(data.size()); }, true, true},
        {"reads a part, then gives up with a reset",
         [](ManualPeer& p) {
             p.Read(1000);
             p.Reset();
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualPeer peer(1 << 20);
        CSocketComm link;
        ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
        ASSERT_GE(peer.Accept(), 0);
        ASSERT_EQ(SendWhole(link, data.data(), static_cast<int>(data.size()), kEndless),
                  static_cast<int>(data.size()));
        ASSERT_TRUE(WaitAcknowledged(link, kEndless));
        // The peer's application acts only now that its system has every byte.
        std::thread application([&] { c.peerAfterAcknowledged(peer); });
        bool delivered = false;
        if (c.silent) {
            InstantSleeper sleeper;
            ScopedSleeper scoped(sleeper);
            application.join();
            delivered = HalfCloseWithGrace(link, 1000);
            EXPECT_EQ(sleeper.TotalMs(), 1000);
        } else {
            delivered = HalfCloseWithGrace(link, kEndless);
            application.join();
        }
        EXPECT_EQ(delivered, c.delivered);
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
        {"HalfCloseWithGrace",
         [](CSocketComm& link) {
             // True only if the grace ended as a clean close or silence.
             return HalfCloseWithGrace(link, kEndless);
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
