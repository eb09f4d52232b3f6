// `qx-vantorix-cli check --trust` of a signed package against `minisign -Vm` on the same
// file, the same key, in the same run: the whole programs as an operator starts them,
// wall time from start to exit, the file in the page cache for both (each is run once
// before the timed runs). Signs with the minisign program (Debian package minisign).
//
//   bench_check_trust [runs [MiB...]]   (default 3 runs; 16 and 256 MiB)
//
// The two programs take turns; the figures are min / median / max over the runs, and the
// median of the per-run ratios.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "package/package_builder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs argv with its output dropped; the wall time, or a negative one when it failed.
double Run(std::vector<std::string> argv, const std::vector<std::string>& env = {}) {
    std::vector<char*> args;
    for (std::string& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    std::vector<std::string> envText(env);
    for (char** e = environ; *e != nullptr; ++e) {
        envText.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : envText) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const auto begin = Clock::now();
    const bool ok = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0 &&
                    waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    posix_spawn_file_actions_destroy(&actions);
    return ok ? seconds : -1;
}

void WritePackage(const std::string& path, size_t mib) {
    std::vector<uint8_t> image(mib << 20);
    std::mt19937_64 rng(42);
    for (size_t i = 0; i + 8 <= image.size(); i += 8) {
        const uint64_t v = rng();
        std::memcpy(image.data() + i, &v, 8);
    }
    const std::vector<uint8_t> package = qxv::BuildSlavePackage("KC6E9", 0, image);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(package.data()),
              static_cast<std::streamsize>(package.size()));
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<size_t> sizes;
    for (int i = 2; i < argc; ++i) {
        sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
    if (sizes.empty()) {
        sizes = {16, 256};
    }
    const auto dir = std::filesystem::temp_directory_path() /
                     ("qxv-bench-check-trust-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "no-keys");
    const std::string key = (dir / "bench").string();
    if (Run({"minisign", "-G", "-W", "-p", key + ".pub", "-s", key + ".key"}) < 0) {
        std::fprintf(stderr, "minisign failed (Debian package minisign)\n");
        return 1;
    }
    // Only the key given: no trusted-keys folder of the machine takes part.
    const std::vector<std::string> env = {"QXV_TRUSTED_KEYS_DIR=" + (dir / "no-keys").string()};
    std::printf("check --trust against minisign -Vm, %d run(s): min / median / max\n", runs);
    bool ok = true;
    for (const size_t mib : sizes) {
        const std::string package = (dir / "fw.pkg").string();
        WritePackage(package, mib);
        if (Run({"minisign", "-S", "-s", key + ".key", "-m", package}) < 0) {
            std::fprintf(stderr, "minisign -S failed\n");
            return 1;
        }
        const std::vector<std::string> tool = {QXV_CLI_PATH, "check", "--trust", key + ".pub",
                                               package};
        const std::vector<std::string> reference = {"minisign",   "-V", "-q",   "-p",
                                                    key + ".pub", "-m", package};
        Run(tool, env);  // both read the file once into the page cache
        Run(reference);
        std::vector<double> ours, theirs, ratios;
        for (int r = 0; r < runs; ++r) {
            const bool oursFirst = r % 2 == 0;
            double a = 0, b = 0;
            if (oursFirst) {
                a = Run(tool, env);
                b = Run(reference);
            } else {
                b = Run(reference);
                a = Run(tool, env);
            }
            if (a < 0 || b < 0) {
                std::fprintf(stderr, "a check of the %zu MiB package failed\n", mib);
                ok = false;
                break;
            }
            ours.push_back(a);
            theirs.push_back(b);
            ratios.push_back(a / b);
        }
        if (ours.empty()) {
            continue;
        }
        const auto [oMin, oMax] = std::minmax_element(ours.begin(), ours.end());
        const auto [tMin, tMax] = std::minmax_element(theirs.begin(), theirs.end());
        std::printf(
            "%4zu MiB: check --trust %.4f %.4f %.4f s; minisign -Vm %.4f %.4f %.4f s; "
            "ratio (median of the runs) %.3f\n",
            mib, *oMin, Median(ours), *oMax, *tMin, Median(theirs), *tMax, Median(ratios));
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
