/*
 * Drives CSocketComm over real loopback connections, with TcpPeer playing the other end, and
 * checks its address helpers directly. The results follow one pattern: a positive count for bytes
 * moved, 0 when nothing moved but the link may go on, and -1 when a receive or send fails on an
 * ended link. Tests of refused or abandoned connects compare OpenFdCount before and after, so
 * whatever else opens a descriptor must be settled before the first count. Tests of blocked calls
 * start the call through StartBlocked and then call Disconnect from the test's own thread.
 */
#include "net/socket_comm.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/blocked_call.h"
#include "sim/tcp_peer.h"

namespace qxv {
namespace {

using test::StartBlocked;

// Counts the descriptors of the whole process, peers included. The directory being listed holds
// one open itself, so the number is one too high each time; that cancels out when two counts are
// compared.
size_t OpenFdCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Gathers a reply that TCP may deliver in pieces. It returns less than size if the link ends
// first, and can return more, since each receive takes up to 256 bytes; comparing the whole string
// catches both.
std::string ReceiveExactly(CSocketComm& link, size_t size) {
    std::string got;
    char buffer[256];
    while (got.size() < size) {
        const int count = link.Receive(buffer, static_cast<int>(sizeof buffer));
        if (count <= 0) {
            break;
        }
        got.append(buffer, static_cast<size_t>(count));
    }
    return got;
}

TEST(SocketComm, ConnectsByAddressOrNameAndExchangesBytes) {
    for (const std::string host : {"127.0.0.1", "localhost", "127.1"}) {
        SCOPED_TRACE(host);
        TcpPeer peer(TcpPeer::Script({{5, "world!"}}));
        CSocketManager link;
        ASSERT_TRUE(link.Connect(host, peer.PortText()));
        EXPECT_TRUE(link.IsConnected());
        EXPECT_EQ(link.Send("hello", 5), 5);
        EXPECT_EQ(ReceiveExactly(link, 6), "world!");
        EXPECT_EQ(peer.Received(0), "hello");
    }
}

TEST(SocketComm, SecondConnectIsRefusedAndFirstStaysUsable) {
    TcpPeer first;
    TcpPeer second;
    CSocketComm link;
    ASSERT_TRUE(link.Connect("127.0.0.1", first.PortText()));
    ASSERT_TRUE(first.WaitAccepted(1));  // the peer's accepted socket counts too
    const size_t fds = OpenFdCount();
    EXPECT_FALSE(link.Connect("127.0.0.1", second.PortText()));
    EXPECT_FALSE(link.Connect("127.0.0.1", first.PortText()));
    EXPECT_EQ(OpenFdCount(), fds);

    EXPECT_EQ(link.Send("abc", 3), 3);
    // Ends the connection so that WaitFinished can return; only then is what the peer recorded
    // complete.
    link.Disconnect();
    ASSERT_TRUE(first.WaitFinished(0));
    EXPECT_EQ(first.Received(0), "abc");
    EXPECT_EQ(first.Accepted(), 1u);
    EXPECT_EQ(second.Accepted(), 0u);
}

TEST(SocketComm, DisconnectTwiceThenConnectAgain) {
    TcpPeer peer;
    CSocketComm link;
    link.Disconnect();  // never connected
    ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
    link.Disconnect();
    link.Disconnect();
    EXPECT_FALSE(link.IsConnected());
    EXPECT_TRUE(peer.WaitFinished(0));

    ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
    EXPECT_EQ(link.Send("x", 1), 1);
    link.Disconnect();
    // Index 1 is the second connection this peer accepted; index 0 was the one dropped above.
    ASSERT_TRUE(peer.WaitFinished(1));
    EXPECT_EQ(peer.Received(1), "x");
}

TEST(SocketComm, CallsWithoutDataOrConnection) {
    char buffer[8];
    CSocketComm idle;
    // Sending on an idle link gives 0, while receiving into a real buffer below gives -1: a caller
    // can't take 0 from Send as a sign of a live link.
    EXPECT_EQ(idle.Send("abc", 3), 0);
    EXPECT_EQ(idle.Send("abc", 3, 0), 0);
    // No system call is made for an empty receive, so even an idle link gives 0.
    EXPECT_EQ(idle.Receive(nullptr, 8), 0);
    EXPECT_EQ(idle.Receive(buffer, 0), 0);
    EXPECT_EQ(idle.Receive(buffer, sizeof buffer), -1);

    TcpPeer peer(TcpPeer::StaySilent());
    CSocketComm link;
    ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
    EXPECT_EQ(link.Receive(nullptr, 8), 0);
    EXPECT_EQ(link.Receive(buffer, 0), 0);
    EXPECT_EQ(link.Send(nullptr, 3), 0);
    EXPECT_EQ(link.Send("abc", 0), 0);
    // A receive with a time-out gives 0 when nothing came, and the link stays usable.
    EXPECT_EQ(link.Receive(buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(link.Receive(buffer, sizeof buffer, 20), 0);
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.Send("abc", 3), 3);
}

TEST(SocketComm, ConnectRefusesTheAnyAddress) {
    // A listener on every local address: on Linux, connecting to 0.0.0.0 reaches it.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t size = sizeof address;
    // The port was left 0 in bind, so the system picked a free one; this reads it back.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const std::string port = std::to_string(ntohs(address.sin_port));

    for (const std::string host : {"0.0.0.0", "0"}) {
        SCOPED_TRACE(host);
        CSocketComm link;
        const size_t fds = OpenFdCount();
        EXPECT_FALSE(link.Connect(host, port));
        EXPECT_FALSE(link.IsConnected());
        EXPECT_EQ(OpenFdCount(), fds);
        // The listener is non-blocking, so an empty queue makes accept fail at once instead of
        // hanging the test.
        EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "the any-address was connected";
    }
    // The listener itself is reachable.
    CSocketComm link;
    // Shows that the refusals above were due to the address and not to a dead listener.
    EXPECT_TRUE(link.Connect("127.0.0.1", port));
    close(listener);
}

TEST(SocketComm, PeerThatClosedGivesMinusOneAndNoSignal) {
    TcpPeer peer(TcpPeer::CloseAtOnce());
    CSocketComm link;
    ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
    char buffer[16];
    EXPECT_EQ(link.Receive(buffer, sizeof buffer), -1);
    // The end of the stream comes with the peer's shutdown, before its close: a socket
    // that is only shut down still takes data without a reset.
    ASSERT_TRUE(peer.WaitFinished(0));

    // The first send may still be taken; the peer's reset makes a later one fail. Without
    // MSG_NOSIGNAL the process would die of SIGPIPE here. The reset is handled by the
    // kernel on its own time (later on a busy machine): each try leaves it a moment.
    int result = 0;
    // Up to 5000 tries with a pause of 1 ms each allow the reset at least five seconds to arrive.
    for (int i = 0; i < 5000 && result >= 0; ++i) {
        result = link.Send("data", 4);
        if (result >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(result, -1);
}

TEST(SocketComm, SendWithTimeoutZeroOnFullBufferGivesZero) {
    TcpPeer peer(TcpPeer::StaySilent());
    CSocketComm link;
    ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
    const std::vector<char> chunk(4096, 'z');
    int result = 1;
    // The bound is 65536 chunks of 4096 bytes, 256 MiB, far more than the socket buffers should
    // hold, so the loop normally ends on a full buffer. A failure would end it too, hence the
    // check for exactly 0.
    for (int i = 0; i < (1 << 16) && result > 0; ++i) {
        result = link.Send(chunk.data(), static_cast<int>(chunk.size()), 0);
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(link.IsConnected());
}

TEST(SocketComm, DisconnectFromAnotherThreadReleasesBlockedCalls) {
    TcpPeer peer(TcpPeer::StaySilent());
    // Far more than the buffers take while the peer stays silent, so the Send case really blocks.
    const std::vector<char> large(64 << 20, 'q');
    struct Case {
        const char* name;
        std::function<int(CSocketComm&)> call;
    };
    const std::vector<Case> cases = {
        {"Receive",
         [](CSocketComm& link) {
             char buffer[64];
             return link.Receive(buffer, sizeof buffer);
         }},
        {"Send",
         [&large](CSocketComm& link) {
             return link.Send(large.data(), static_cast<int>(large.size()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSocketComm link;
        ASSERT_TRUE(link.Connect("127.0.0.1", peer.PortText()));
        auto result = StartBlocked([&] { return c.call(link); });
        link.Disconnect();
        // Send also gives -1 here, not the count of bytes that were already taken.
        EXPECT_EQ(result.get(), -1);
        EXPECT_FALSE(link.IsConnected());
    }
}

TEST(SocketComm, FailedConnectLeavesNoSocketOpen) {
    auto unanswering = TcpPeer::Unanswering();
    ASSERT_NE(unanswering->Port(), 0);
    struct Case {
        const char* host;
        std::string port;
    };
    const std::vector<Case> cases = {
        {"qxv-no-such-host.invalid", "3453"},    // tries 255.255.255.255
        {"127.0.0.1", unanswering->PortText()},  // no answer within the time-out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        CSocketComm link;
        // Shortens the wait for the peer that never answers; it must be set before Connect.
        link.SetConnectTimeoutMs(50);
        const size_t fds = OpenFdCount();
        EXPECT_FALSE(link.Connect(c.host, c.port));
        EXPECT_FALSE(link.IsConnected());
        EXPECT_EQ(OpenFdCount(), fds);
    }
}

TEST(SocketComm, DisconnectAbandonsAConnectInProgress) {
    auto unanswering = TcpPeer::Unanswering();
    ASSERT_NE(unanswering->Port(), 0);
    CSocketComm link;
    const size_t fds = OpenFdCount();
    auto result =
        StartBlocked([&] { return link.Connect("127.0.0.1", unanswering->PortText()) ? 1 : 0; });
    link.Disconnect();
    // Waits for the connecting thread to finish, so that its socket is closed before descriptors
    // are counted again.
    EXPECT_EQ(result.get(), 0);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(OpenFdCount(), fds);
}

TEST(SocketComm, ResolvePort) {
    struct Case {
        std::string text;
        uint16_t port;
    };
    // Numbers keep their low 16 bits: 70000 - 65536 = 4464. Digits count up to the first other
    // character, names are looked up as services, and an unknown name gives 0, the same as the
    // text "0".
    const std::vector<Case> cases = {
        {"3453", 3453}, {"70000", 4464}, {"65535", 65535},           {"0", 0},
        {"80abc", 80},  {"http", 80},    {"qxv-no-such-service", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSocketComm::ResolvePort(c.text), c.port) << '"' << c.text << '"';
    }
}

TEST(SocketComm, ResolveHost) {
    struct Case {
        std::string text;
        uint32_t address;
    };
    const std::vector<Case> cases = {
        {"192.168.1.20", 0xC0A80114u},
        {"10.1", 0x0A000001u},
        {"localhost", 0x7F000001u},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"qxv-no-such-host.invalid", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSocketComm::ResolveHost(&c.text), c.address) << '"' << c.text << '"';
    }
}

TEST(SocketComm, MakeAddressLayout) {
    const std::string host = "192.168.1.20";
    SocketAddress address;
    std::memset(static_cast<void*>(&address), 0xAA, sizeof address);  // every byte set below
    ASSERT_TRUE(CSocketComm::MakeAddress(&host, "3453", address));
    static_assert(sizeof address == 16 && sizeof address == sizeof(sockaddr_in));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&address);
    EXPECT_EQ(address.family, AF_INET);
    // Skips the two family bytes, which are in the machine's own order and checked above. The port
    // follows high byte first: 3453 is 0x0D7D.
    const std::vector<uint8_t> wire(bytes + 2, bytes + 16);
    EXPECT_EQ(wire, (std::vector<uint8_t>{0x0D, 0x7D, 192, 168, 1, 20, 0, 0, 0, 0, 0, 0, 0, 0}));

    const std::string zero = "0.0.0.0";
    // Address and port both zero are refused, but port 1 is enough for success, so MakeAddress
    // alone does not keep Connect away from 0.0.0.0.
    EXPECT_FALSE(CSocketComm::MakeAddress(&zero, "0", address));
    EXPECT_TRUE(CSocketComm::MakeAddress(&zero, "1", address));
}

TEST(SocketComm, LocalHostName) {
    EXPECT_FALSE(CSocketComm::GetLocalHostName(nullptr));
    std::string name;
    ASSERT_TRUE(CSocketComm::GetLocalHostName(&name));
    EXPECT_FALSE(name.empty());
}

}  // namespace
}  // namespace qxv
