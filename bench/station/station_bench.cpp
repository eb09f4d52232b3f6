// A production line on one PC: qx-vantorix-cli upgrading many simulated boards at once,
// against one board alone in the same run.
//
// Serial: slave-family boards behind paced relays (the XMODEM relay benchmark's line
// model: 10 bits per byte at the baud rate, each direction on its own), first one board,
// then `boards` at once. Each board's data-phase efficiency (package bytes / line capacity
// from its first block to its EOT) is set against the lone board's.
//
// TCP: upgrade services on loopback, first one stream, then `receivers` at once (--jobs
// set to all of them). Throughput counts from a service's first stream byte to its last;
// for the many, from the first byte any of them took to the last byte any took.
//
// For both, the CPU time the tool used (user + system, from the child's resource usage)
// per board-second (the sum over boards of each one's run time in the tool's record).
//
//   bench_station [serial-KiB [boards [baud [tcp-MiB [receivers [rounds]]]]]]
//   (defaults: 1024 KiB, 8 boards, 921600; 64 MiB, 32 receivers; 3 rounds)
//
// Over the rounds the lone board and the many take turns going first; serial figures are
// means, TCP figures the best of the rounds (loopback throughput swings with the load).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "package/package_builder.h"
#include "pty_relay.h"
#include "sim/pty_port.h"
#include "sim/slave_board.h"
#include "sim/tcp_upgrade_service.h"

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

struct ToolRun {
    int exitCode = -1;
    double cpuSeconds = 0;    // user + system of the tool
    double boardSeconds = 0;  // the boards' run times, summed, as the record has them
};

// Runs qx-vantorix-cli with args in dir (its output to files there) and reads its record.
ToolRun RunTool(const std::filesystem::path& dir, std::vector<std::string> args) {
    std::filesystem::remove(dir / "record.jsonl");
    args.insert(args.begin(), QXV_CLI_PATH);
    args.push_back("--report");
    args.push_back("record.jsonl");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "tool-out.txt", O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "tool-err.txt", O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    ToolRun run;
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
    std::ifstream record(dir / "record.jsonl");
    const std::regex duration("\"duration_s\":([0-9.]+)");
    for (std::string line; std::getline(record, line);) {
        std::smatch m;
        if (std::regex_search(line, m, duration)) {
            run.boardSeconds += std::stod(m[1]);
        }
    }
    return run;
}

std::vector<uint8_t> Package(size_t imageSize, uint32_t seed) {
    std::vector<uint8_t> image(imageSize);
    uint32_t x = seed;
    for (auto& b : image) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return qxv::BuildSlavePackage("TERNA:N20", 0, image);
}

// One serial board: the simulated board, the port the tool opens and the paced line
// between them.
struct SerialBoard {
    std::unique_ptr<qxv::SlaveBoard> board;
    std::unique_ptr<qxv::PtyPort> host;
    std::unique_ptr<qxv::test::PtyRelay> relay;
};

struct SerialResult {
    bool ok = false;
    std::vector<double> efficiency;  // per board
    ToolRun tool;
};

SerialResult UpgradeSerial(const std::filesystem::path& dir, const std::vector<uint8_t>& package,
                           int count, uint32_t baud) {
    SerialResult result;
    std::vector<SerialBoard> boards(static_cast<size_t>(count));
    std::vector<std::string> args = {"upgrade", "fw.pkg", "--auto-restart", "--download-baud",
                                     "460800"};
    for (int i = 0; i < count; ++i) {
        SerialBoard& b = boards[static_cast<size_t>(i)];
        qxv::SlaveBoardOptions options;
        options.flashMs = 50;
        options.expectedImage = package;
        b.board = qxv::SlaveBoard::Open(options);
        const std::string link = (dir / ("ttyLine" + std::to_string(i + 1))).string();
        b.host = qxv::PtyPort::Open(link);
        if (!b.board || !b.host) {
            std::fprintf(stderr, "cannot open pseudo-terminals\n");
            return result;
        }
        b.board->Start();
        b.relay =
            std::make_unique<qxv::test::PtyRelay>(b.host->MasterFd(), b.board->SlaveFd(), baud);
        args.push_back("--port");
        args.push_back(link);
    }
    result.tool = RunTool(dir, args);
    result.ok = result.tool.exitCode == 0;
    for (SerialBoard& b : boards) {
        b.relay->Stop();
        const auto marks = b.relay->GetMarks();
        double efficiency = 0;
        if (marks.firstBlockNs >= 0 && marks.eotNs > marks.firstBlockNs) {
            const double seconds = (marks.eotNs - marks.firstBlockNs) / 1e9;
            efficiency = static_cast<double>(package.size()) / (seconds * baud / 10.0);
        }
        result.efficiency.push_back(efficiency);
        result.ok = result.ok && b.board->ImageReceived() && efficiency > 0;
        b.board->Stop();
    }
    if (!result.ok) {
        std::fprintf(stderr, "serial run of %d failed (exit %d); see %s/tool-*.txt\n", count,
                     result.tool.exitCode, dir.c_str());
    }
    return result;
}

struct TcpResult {
    bool ok = false;
    double single = 0;     // bytes per second of one stream (the first)
    double aggregate = 0;  // all bytes over the span of all streams
    ToolRun tool;
};

TcpResult UpgradeTcp(const std::filesystem::path& dir, size_t packageSize, int count) {
    TcpResult result;
    std::vector<std::unique_ptr<qxv::TcpUpgradeService>> services;
    std::vector<std::string> args = {"upgrade", "fw-tcp.pkg", "--jobs", std::to_string(count)};
    for (int i = 0; i < count; ++i) {
        services.push_back(std::make_unique<qxv::TcpUpgradeService>());  // checks the size
        if (!services.back()->Start()) {
            std::fprintf(stderr, "%s\n", services.back()->LastError().c_str());
            return result;
        }
        args.push_back("--tcp");
        args.push_back("127.0.0.1:" + services.back()->PortText());
    }
    result.tool = RunTool(dir, args);
    result.ok = result.tool.exitCode == 0;
    Steady::time_point first = Steady::time_point::max();
    Steady::time_point last = Steady::time_point::min();
    double bytes = 0;
    for (auto& service : services) {
        const auto sessions = service->Sessions();
        if (sessions.size() != 1 || !sessions[0].complete) {
            result.ok = false;
            continue;
        }
        first = std::min(first, sessions[0].firstByteAt);
        last = std::max(last, sessions[0].lastByteAt);
        bytes += static_cast<double>(sessions[0].streamBytes);
        if (result.single == 0) {
            result.single =
                sessions[0].streamBytes /
                std::chrono::duration<double>(sessions[0].lastByteAt - sessions[0].firstByteAt)
                    .count();
        }
    }
    if (result.ok && last > first) {
        result.aggregate = bytes / std::chrono::duration<double>(last - first).count();
    }
    (void)packageSize;
    if (!result.ok) {
        std::fprintf(stderr, "TCP run of %d failed (exit %d); see %s/tool-*.txt\n", count,
                     result.tool.exitCode, dir.c_str());
    }
    return result;
}

void PrintCpu(const char* what, const ToolRun& run) {
    std::printf("  %-28s CPU %.3f s over %.1f board-seconds: %.2f ms per board-second\n", what,
                run.cpuSeconds, run.boardSeconds,
                run.boardSeconds > 0 ? 1000 * run.cpuSeconds / run.boardSeconds : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const int boards = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
    const uint32_t baud =
        argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 921600;
    const size_t tcpMib = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 64;
    const int receivers = argc > 5 ? std::max(1, std::atoi(argv[5])) : 32;
    const int rounds = argc > 6 ? std::max(1, std::atoi(argv[6])) : 3;

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qxv-station-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> package = Package(kib * 1024, 11);
    std::ofstream(dir / "fw.pkg", std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()), static_cast<long>(package.size()));
    const std::vector<uint8_t> tcpPackage = Package(tcpMib << 20, 7);
    std::ofstream(dir / "fw-tcp.pkg", std::ios::binary)
        .write(reinterpret_cast<const char*>(tcpPackage.data()),
               static_cast<long>(tcpPackage.size()));

    bool ok = true;
    std::printf("serial: %zu KiB package per board at %u baud through paced relays, %d round(s)\n",
                kib, baud, rounds);
    double alone = 0;
    std::vector<double> many(static_cast<size_t>(boards), 0.0);
    ToolRun oneTool;
    ToolRun manyTool;
    for (int r = 0; r < rounds; ++r) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool oneNow = (turn == 0) == (r % 2 == 0);
            const SerialResult run = UpgradeSerial(dir, package, oneNow ? 1 : boards, baud);
            ok = ok && run.ok;
            ToolRun& tool = oneNow ? oneTool : manyTool;
            tool.cpuSeconds += run.tool.cpuSeconds;
            tool.boardSeconds += run.tool.boardSeconds;
            for (size_t i = 0; i < run.efficiency.size(); ++i) {
                (oneNow ? alone : many[i]) += run.efficiency[i] / rounds;
            }
        }
    }
    std::printf("  one board alone:             data-phase efficiency %.2f %%\n", 100 * alone);
    double worst = 1e9;
    for (size_t i = 0; i < many.size(); ++i) {
        std::printf("  board %zu of %d:                efficiency %.2f %% (%.1f %% of alone)\n",
                    i + 1, boards, 100 * many[i], alone > 0 ? 100 * many[i] / alone : 0.0);
        worst = std::min(worst, alone > 0 ? many[i] / alone : 0.0);
    }
    std::printf("  worst of %d against alone:    %.1f %%\n", boards, 100 * worst);
    PrintCpu("one board:", oneTool);
    PrintCpu((std::to_string(boards) + " boards:").c_str(), manyTool);

    std::printf("TCP: %zu MiB package per receiver on loopback, best of %d round(s)\n", tcpMib,
                rounds);
    double single = 0;
    double aggregate = 0;
    ToolRun streamTool;
    ToolRun allTool;
    for (int r = 0; r < rounds; ++r) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool oneNow = (turn == 0) == (r % 2 == 0);
            const TcpResult run = UpgradeTcp(dir, tcpPackage.size(), oneNow ? 1 : receivers);
            ok = ok && run.ok;
            ToolRun& tool = oneNow ? streamTool : allTool;
            tool.cpuSeconds += run.tool.cpuSeconds;
            tool.boardSeconds += run.tool.boardSeconds;
            if (oneNow) {
                single = std::max(single, run.single);
            } else {
                aggregate = std::max(aggregate, run.aggregate);
            }
        }
    }
    std::printf("  one stream:                  %.1f MB/s\n", single / 1e6);
    std::printf("  %d at once, aggregate:       %.1f MB/s (%.1f %% of one stream)\n", receivers,
                aggregate / 1e6, single > 0 ? 100 * aggregate / single : 0.0);
    PrintCpu("one receiver:", streamTool);
    PrintCpu((std::to_string(receivers) + " receivers:").c_str(), allTool);

    if (ok) {
        std::filesystem::remove_all(dir);
    }
    return ok ? 0 : 1;
}
