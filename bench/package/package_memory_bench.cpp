// What the package costs a station: the peak resident memory of qx-vantorix-cli upgrading
// 1, 8 and 32 serial boards at once with one large package, and the bytes the tool read
// per upgrade (its read calls, from /proc/PID/io, set against the package's size).
//
// The boards are simulated slave-family boards that never answer: each board's run reads
// what it sends, restarts the board and waits out the updater's banner (about 15 s), so
// every board holds what it would send at the same time, and nothing else grows.
//
// The package is signed by the minisign program (Debian package minisign) and the tool
// runs as `upgrade --trust KEY --report FILE`, which has it judge the signature and keep
// the package's digest too.
//
// Run: build-rel/bench/package/bench_package_memory [MiB [boards...]]
//      (defaults: 32 MiB; 1 8 32 boards). QXV_BENCH_CLI names another build of the tool
//      to measure in its place.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "package/package_builder.h"
#include "sim/slave_board.h"

extern char** environ;

namespace {

struct ToolRun {
    int exitCode = -1;
    double peakMiB = 0;
    double readMiB = 0;  // rchar: every byte its read calls returned
};

// The figures of a child that has exited and is not reaped yet.
double ReadCharsMiB(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
        unsigned long long value = 0;
        io >> value;
        if (key == "rchar:") {
            return static_cast<double>(value) / 1048576.0;
        }
    }
    return -1;
}

// Runs a program looked up in PATH, quietly, in dir; true when it exits with 0.
bool RunQuietly(const std::filesystem::path& dir, std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    int status = 0;
    const bool ok = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                    waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

ToolRun RunTool(const std::filesystem::path& dir, std::vector<std::string> args) {
    const char* tool = std::getenv("QXV_BENCH_CLI");
    args.insert(args.begin(), tool != nullptr && *tool != '\0' ? tool : QXV_CLI_PATH);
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
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) {
        return run;
    }
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    run.readMiB = ReadCharsMiB(pid);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

std::vector<uint8_t> Package(size_t mib) {
    std::vector<uint8_t> image(mib << 20);
    std::mt19937_64 rng(7);
    for (size_t i = 0; i + 8 <= image.size(); i += 8) {
        const uint64_t v = rng();
        std::memcpy(image.data() + i, &v, 8);
    }
    return qxv::BuildSlavePackage("TERNA:N20", 0, image);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {1, 8, 32};
    }
    const auto dir = std::filesystem::temp_directory_path() / "qxv-bench-package-memory";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Made by a child of its own: a spawned tool starts its peak from this process's, so
    // this one never holds the package.
    const pid_t maker = fork();
    if (maker == 0) {
        const std::vector<uint8_t> package = Package(mib);
        std::ofstream out(dir / "fw.pkg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(package.data()),
                  static_cast<std::streamsize>(package.size()));
        _exit(out ? 0 : 1);
    }
    int made = 0;
    if (maker < 0 || waitpid(maker, &made, 0) != maker || !WIFEXITED(made) ||
        WEXITSTATUS(made) != 0) {
        std::fprintf(stderr, "cannot write the package\n");
        return 1;
    }
    const double packageMiB =
        static_cast<double>(std::filesystem::file_size(dir / "fw.pkg")) / 1048576.0;
    if (!RunQuietly(dir, {"minisign", "-G", "-W", "-p", "key.pub", "-s", "key.key"}) ||
        !RunQuietly(dir, {"minisign", "-S", "-s", "key.key", "-m", "fw.pkg"})) {
        std::fprintf(stderr, "minisign failed (Debian package minisign)\n");
        return 1;
    }
    const ToolRun idle = RunTool(dir, {"--version"});
    std::printf("package %.2f MiB; the tool doing nothing (--version): peak %.1f MiB\n", packageMiB,
                idle.peakMiB);
    for (const int count : counts) {
        std::vector<std::unique_ptr<qxv::SlaveBoard>> boards;
        std::vector<std::string> args = {"upgrade", "fw.pkg",   "--trust",
                                         "key.pub", "--report", "record.jsonl"};
        for (int i = 0; i < count; ++i) {
            qxv::SlaveBoardOptions options;
            options.silent = true;
            const std::string link = (dir / ("ttyBoard" + std::to_string(i + 1))).string();
            boards.push_back(qxv::SlaveBoard::Open(options, link));
            if (!boards.back() || !boards.back()->Start()) {
                std::fprintf(stderr, "cannot open pseudo-terminals\n");
                return 1;
            }
            args.push_back("--port");
            args.push_back(link);
        }
        std::filesystem::remove(dir / "record.jsonl");
        const ToolRun run = RunTool(dir, args);
        // Every board fails at the updater's banner (exit 1); anything else is a setup fault.
        if (run.exitCode != 1) {
            std::fprintf(stderr, "%d boards: the tool exited with %d (see %s)\n", count,
                         run.exitCode, (dir / "tool-err.txt").c_str());
            return 1;
        }
        std::printf(
            "%2d boards: peak %.1f MiB (%.1f MiB above the idle tool, %.2f packages); read "
            "%.1f MiB (%.2f packages)\n",
            count, run.peakMiB, run.peakMiB - idle.peakMiB,
            (run.peakMiB - idle.peakMiB) / packageMiB, run.readMiB, run.readMiB / packageMiB);
        std::fflush(stdout);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
