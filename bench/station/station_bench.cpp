// A production line on one PC: qx-vantorix-cli upgrading many simulated boards at once,
// against one board alone in the same run.
//
// Serial: slave-family boards behind paced relays (the XMODEM relay benchmark's line
// model: 10 bits per byte at the baud rate, each direction on its own; bytes handed on in
// runs of about 1 ms, the last byte of what is queued exactly when it has crossed), first
// one board, then each count of boards at once. Each board's data-phase efficiency
// (package bytes / line capacity from its first block to its EOT) is set against the
// lone board's of the same round. The simulated boards read whatever is queued in one
// read, so that the bench's own threads (a relay and a board per line) stay well below
// the machine: the bench's CPU is printed beside the tool's, so a reader sees which of
// the two sets the figure.
//
// TCP: upgrade services on loopback, first one stream, then `receivers` at once (--jobs
// set to all of them). Throughput counts from a service's first stream byte to its last;
// for the many, from the first byte any of them took to the last byte any took.
//
// For both, the CPU time the tool used (user + system, from the child's resource usage)
// per board-second (the sum over boards of each one's run time in the tool's record).
//
//   bench_station [serial-KiB [boards [baud [tcp-MiB [receivers [rounds]]]]]]
//   boards: one count or several, comma-separated ("16,32"); tcp-MiB 0 leaves TCP out
//   (defaults: 1024 KiB, 8 boards, 921600; 64 MiB, 32 receivers; 3 rounds)
//
// Over the rounds the lone board and the many take turns going first; serial figures are
// the minimum, median and maximum over the rounds, TCP figures the best of the rounds
// (loopback throughput swings with the load).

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

#include "paced_boards.h"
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

struct SerialResult {
    bool ok = false;
    std::vector<double> efficiency;  // per board
    ToolRun tool;
    double benchCpuSeconds = 0;  // this process (relays and boards) during the run
    double wallSeconds = 0;
};

double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

SerialResult UpgradeSerial(const std::filesystem::path& dir, const std::vector<uint8_t>& package,
                           int count, uint32_t baud) {
    SerialResult result;
    std::vector<qxv::bench::PacedBoard> boards;
    if (!qxv::bench::OpenPacedBoards(dir, package, count, baud, &boards)) {
        return result;
    }
    std::vector<std::string> args = {"upgrade", "fw.pkg", "--auto-restart", "--download-baud",
                                     "460800"};
    for (const qxv::bench::PacedBoard& b : boards) {
        args.push_back("--port");
        args.push_back(b.link);
    }
    const double cpuBefore = OwnCpuSeconds();
    const auto wallBefore = Steady::now();
    result.tool = RunTool(dir, args);
    result.wallSeconds = std::chrono::duration<double>(Steady::now() - wallBefore).count();
    result.benchCpuSeconds = OwnCpuSeconds() - cpuBefore;
    result.ok = result.tool.exitCode == 0;
    for (qxv::bench::PacedBoard& b : boards) {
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

// Minimum, median and maximum of a few figures.
struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v) {
    Spread s;
    if (v.empty()) {
        return s;
    }
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

void PrintSpread(const char* what, const std::vector<double>& v, const char* unit) {
    const Spread s = SpreadOf(v);
    std::printf("    %-44s %8.2f %8.2f %8.2f %s\n", what, s.min, s.median, s.max, unit);
}

// What one serial run of `count` boards gave, for the round's figures.
struct SerialRound {
    double worstOfAlone = 0;   // % of the lone board's efficiency, the worst board
    double medianOfAlone = 0;  // % of the lone board's efficiency, the median board
    double efficiency = 0;     // %, the worst board
    double toolMs = 0;         // tool CPU per board-second
    double benchMs = 0;        // bench CPU per board-second
    double toolCores = 0;      // tool CPU per wall second
    double benchCores = 0;     // bench CPU per wall second
};

SerialRound RoundFigures(const SerialResult& run, double alone) {
    SerialRound r;
    const Spread e = SpreadOf(run.efficiency);
    r.efficiency = 100 * e.min;
    r.worstOfAlone = alone > 0 ? 100 * e.min / alone : 0;
    r.medianOfAlone = alone > 0 ? 100 * e.median / alone : 0;
    if (run.tool.boardSeconds > 0) {
        r.toolMs = 1000 * run.tool.cpuSeconds / run.tool.boardSeconds;
        r.benchMs = 1000 * run.benchCpuSeconds / run.tool.boardSeconds;
    }
    if (run.wallSeconds > 0) {
        r.toolCores = run.tool.cpuSeconds / run.wallSeconds;
        r.benchCores = run.benchCpuSeconds / run.wallSeconds;
    }
    return r;
}

void PrintCpu(const char* what, const ToolRun& run) {
    std::printf("  %-28s CPU %.3f s over %.1f board-seconds: %.2f ms per board-second\n", what,
                run.cpuSeconds, run.boardSeconds,
                run.boardSeconds > 0 ? 1000 * run.cpuSeconds / run.boardSeconds : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    std::vector<int> counts;
    {
        std::stringstream list(argc > 2 ? argv[2] : "8");
        for (std::string item; std::getline(list, item, ',');) {
            counts.push_back(std::max(1, std::atoi(item.c_str())));
        }
    }
    const uint32_t baud =
        argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 921600;
    const size_t tcpMib = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 64;
    const int receivers = argc > 5 ? std::max(1, std::atoi(argv[5])) : 32;
    const int rounds = argc > 6 ? std::max(1, std::atoi(argv[6])) : 3;

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qxv-station-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> package = qxv::bench::RandomSlavePackage(kib * 1024, 11);
    std::ofstream(dir / "fw.pkg", std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()), static_cast<long>(package.size()));

    bool ok = true;
    std::printf("serial: %zu KiB package per board at %u baud through paced relays, %d round(s)\n",
                kib, baud, rounds);
    std::vector<SerialRound> aloneRounds;
    std::vector<std::vector<SerialRound>> manyRounds(counts.size());
    for (int r = 0; r < rounds; ++r) {
        // The lone board goes first in even rounds, last in odd ones.
        const bool aloneFirst = r % 2 == 0;
        double alone = 0;
        SerialResult aloneRun;
        if (aloneFirst) {
            aloneRun = UpgradeSerial(dir, package, 1, baud);
            alone = aloneRun.efficiency.empty() ? 0 : aloneRun.efficiency[0];
        }
        std::vector<SerialResult> manyRuns;
        for (int count : counts) {
            manyRuns.push_back(UpgradeSerial(dir, package, count, baud));
        }
        if (!aloneFirst) {
            aloneRun = UpgradeSerial(dir, package, 1, baud);
            alone = aloneRun.efficiency.empty() ? 0 : aloneRun.efficiency[0];
        }
        ok = ok && aloneRun.ok;
        aloneRounds.push_back(RoundFigures(aloneRun, alone));
        std::printf(
            "  round %d: one board alone %.2f %%, tool %.2f ms, bench %.2f ms per board-second\n",
            r + 1, 100 * alone, aloneRounds.back().toolMs, aloneRounds.back().benchMs);
        for (size_t i = 0; i < counts.size(); ++i) {
            ok = ok && manyRuns[i].ok;
            manyRounds[i].push_back(RoundFigures(manyRuns[i], alone));
            const SerialRound& m = manyRounds[i].back();
            std::printf(
                "  round %d: %d boards: worst %.2f %% (%.1f %% of alone, median board %.1f %%), "
                "tool %.2f ms (%.2f cores), bench %.2f ms (%.2f cores) per board-second\n",
                r + 1, counts[i], m.efficiency, m.worstOfAlone, m.medianOfAlone, m.toolMs,
                m.toolCores, m.benchMs, m.benchCores);
        }
    }
    const auto column = [](const std::vector<SerialRound>& v, double SerialRound::*field) {
        std::vector<double> out;
        for (const SerialRound& r : v) {
            out.push_back(r.*field);
        }
        return out;
    };
    std::printf("  over the rounds:                                   min   median      max\n");
    std::printf("  one board alone\n");
    PrintSpread("data-phase efficiency", column(aloneRounds, &SerialRound::efficiency), "%");
    PrintSpread("tool CPU per board-second", column(aloneRounds, &SerialRound::toolMs), "ms");
    PrintSpread("bench CPU per board-second", column(aloneRounds, &SerialRound::benchMs), "ms");
    for (size_t i = 0; i < counts.size(); ++i) {
        std::printf("  %d boards at once\n", counts[i]);
        PrintSpread("worst board, % of alone", column(manyRounds[i], &SerialRound::worstOfAlone),
                    "%");
        PrintSpread("median board, % of alone", column(manyRounds[i], &SerialRound::medianOfAlone),
                    "%");
        PrintSpread("tool CPU per board-second", column(manyRounds[i], &SerialRound::toolMs), "ms");
        PrintSpread("bench CPU per board-second", column(manyRounds[i], &SerialRound::benchMs),
                    "ms");
        PrintSpread("tool, cores busy", column(manyRounds[i], &SerialRound::toolCores), "");
        PrintSpread("bench, cores busy", column(manyRounds[i], &SerialRound::benchCores), "");
    }

    if (tcpMib == 0) {
        if (ok) {
            std::filesystem::remove_all(dir);
        }
        return ok ? 0 : 1;
    }
    const std::vector<uint8_t> tcpPackage = qxv::bench::RandomSlavePackage(tcpMib << 20, 7);
    std::ofstream(dir / "fw-tcp.pkg", std::ios::binary)
        .write(reinterpret_cast<const char*>(tcpPackage.data()),
               static_cast<long>(tcpPackage.size()));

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
