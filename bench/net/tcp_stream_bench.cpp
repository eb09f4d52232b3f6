// Streaming a package to the loopback upgrade service through the slave engine's TCP
// path, against a plain loopback copy of the same bytes in the same chunk size: a bare
// loop that reads the package file chunk by chunk and sends each chunk, received by a
// loop that drops what it reads. The ratio that counts has the service check the
// stream's size only, so both sides do the same work; further figures show the bare
// loop sending from memory and the service comparing every byte with the package.
//
//   bench_net_tcp_stream [MiB] [rounds]     (defaults: 256 MiB, 3 rounds, median kept)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/report_target.h"
#include "engines/upgrade_worker.h"
#include "net/socket_comm.h"
#include "package/product.h"
#include "sim/tcp_upgrade_service.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kChunk = 65535;
constexpr size_t kReceiveBuffer = 1 << 18;  // as the service reads

class NullTarget final : public qxv::ReportTarget {
  public:
    void AppendInfoLine(const std::string& line) override { last = line; }
    void SetProgressRange(int32_t) override {}
    void SetProgressPos(int32_t) override {}
    void SetBarColour(uint32_t) override {}
    void EnableStart(bool) override {}
    std::string last;
};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Sender and receiver on loopback, the sender writing chunk by chunk from the file (or,
// without a path, from memory), the receiver reading and dropping. Returns seconds, or
// a negative value on failure.
double PlainCopy(const std::vector<uint8_t>& bytes, const char* path) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(listener);
        return -1;
    }
    size_t received = 0;
    std::thread receiver([&] {
        const int fd = accept(listener, nullptr, nullptr);
        std::vector<uint8_t> buffer(kReceiveBuffer);
        for (;;) {
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                break;
            }
            received += static_cast<size_t>(n);
        }
        close(fd);
    });
    const auto begin = Clock::now();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    const int file = path != nullptr ? open(path, O_RDONLY) : -1;
    ok = ok && (path == nullptr || file >= 0);
    std::vector<uint8_t> chunk(kChunk);
    for (size_t at = 0; ok && at < bytes.size();) {
        const uint8_t* data = bytes.data() + at;
        size_t n = std::min(kChunk, bytes.size() - at);
        if (file >= 0) {
            const ssize_t got = read(file, chunk.data(), kChunk);
            ok = got > 0;
            n = ok ? static_cast<size_t>(got) : 0;
            data = chunk.data();
        }
        for (size_t done = 0; ok && done < n;) {
            const ssize_t sent = send(fd, data + done, n - done, MSG_NOSIGNAL);
            ok = sent > 0;
            done += ok ? static_cast<size_t>(sent) : 0;
        }
        at += n;
    }
    if (file >= 0) {
        close(file);
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
    receiver.join();
    const auto end = Clock::now();
    close(listener);
    return ok && received == bytes.size() ? Seconds(end - begin) : -1;
}

// The engine's whole TCP run (open, handshake, stream, end) to the service, which
// checks the size, and with compare every byte against the package.
double EngineRun(const std::string& path, const std::vector<uint8_t>& bytes,
                 qxv::ProductInfo& product, bool compare) {
    qxv::TcpUpgradeOptions options;
    if (compare) {
        options.package = bytes;
    }
    qxv::TcpUpgradeService service(std::move(options));
    if (!service.Start()) {
        return -1;
    }
    NullTarget target;
    qxv::CSocketManager link;
    qxv::UpgradeSettings settings;
    settings.packagePath = path;
    settings.product = &product;
    settings.linkType = qxv::Link::kTcp;
    settings.receiverIp = "127.0.0.1";
    settings.receiverPort = service.PortText();
    settings.window = &target;
    qxv::CQX_Config_Thread_Zephra_As_Slave worker;
    worker.CopySettings(settings);
    worker.SetTcpLink(&link);
    worker.CreateThread();
    const auto begin = Clock::now();
    worker.PostThreadMessage(qxv::WM_CONFIG_CMD, qxv::kConfigCmdStart);
    worker.WaitRunFinished(600000);
    service.WaitSessions(1, 60000);
    const auto end = Clock::now();
    const auto sessions = service.Sessions();
    const bool ok = worker.Succeeded() && !sessions.empty() && sessions[0].complete;
    return ok ? Seconds(end - begin) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const size_t size = mib << 20;

    std::vector<uint8_t> bytes(size);
    uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("qxv-bench-" + std::to_string(getpid()) + ".pkg"))
                                 .string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    }
    qxv::ProductInfo product;
    product.productName = "TERNA:N20";
    product.family = qxv::kFamilySlave;
    product.model = "N20";

    std::vector<double> plains;
    std::vector<double> memories;
    std::vector<double> engines;
    std::vector<double> compareds;
    for (int r = 0; r < rounds; ++r) {
        const double plain = PlainCopy(bytes, path.c_str());
        const double engine = EngineRun(path, bytes, product, false);
        const double memory = PlainCopy(bytes, nullptr);
        const double compared = EngineRun(path, bytes, product, true);
        if (plain < 0 || engine < 0 || memory < 0 || compared < 0) {
            std::fprintf(stderr, "round %d failed\n", r + 1);
            std::filesystem::remove(path);
            return 1;
        }
        plains.push_back(plain);
        memories.push_back(memory);
        engines.push_back(engine);
        compareds.push_back(compared);
    }
    std::filesystem::remove(path);

    const double mb = static_cast<double>(size) / 1e6;
    auto line = [mb](const char* what, double seconds) {
        std::printf("%-40s: %8.1f MB/s (%.3f s)\n", what, mb / seconds, seconds);
    };
    const double plain = Median(plains);
    const double engine = Median(engines);
    const double memory = Median(memories);
    const double compared = Median(compareds);
    std::printf("package: %zu MiB in %zu-byte chunks, median of %d rounds\n", mib, kChunk, rounds);
    line("plain loopback copy from the file", plain);
    line("engine to service, size check", engine);
    std::printf("%-40s: %8.1f %%\n", "ratio", 100.0 * plain / engine);
    line("plain loopback copy from memory", memory);
    line("engine to service, byte check", compared);
    std::printf("%-40s: %8.1f %%\n", "ratio, memory copy to byte check", 100.0 * memory / compared);
    return 0;
}
