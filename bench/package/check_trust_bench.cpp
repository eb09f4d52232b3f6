// `qx-vantorix-cli check --trust` of a signed package against `minisign -Vm` on the same
// file, the same key, in the same run: the whole programs as an operator starts them,
// wall time from start to exit, the file in the page cache for both (each is run once
// before the timed runs). Signs with the minisign program (Debian package minisign).
//
//   bench_check_trust [runs [MiB...]]   (default 3 runs; 16 and 256 MiB)
//   QXV_BENCH_CLI=PATH bench_check_trust ...   (another build of the tool)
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

#include "bench_programs.h"
#include "package/package_builder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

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
    if (qxv::bench::RunProgram({"minisign", "-G", "-W", "-p", key + ".pub", "-s", key + ".key"}) <
        0) {
        std::fprintf(stderr, "minisign failed (Debian package minisign)\n");
        return 1;
    }
    // Another build of the tool where QXV_BENCH_CLI names one.
    const char* other = std::getenv("QXV_BENCH_CLI");
    const std::string cli = other != nullptr && *other != '\0' ? other : QXV_CLI_PATH;
    // Only the key given: no trusted-keys folder of the machine takes part.
    const std::vector<std::string> env = {"QXV_TRUSTED_KEYS_DIR=" + (dir / "no-keys").string()};
    std::printf("check --trust (%s) against minisign -Vm, %d run(s): min / median / max\n",
                cli.c_str(), runs);
    bool ok = true;
    for (const size_t mib : sizes) {
        const std::string package = (dir / "fw.pkg").string();
        if (!qxv::bench::WriteSignedPackage(package, mib, key)) {
            return 1;
        }
        const std::vector<std::string> tool = {cli, "check", "--trust", key + ".pub", package};
        const std::vector<std::string> reference = {"minisign",   "-V", "-q",   "-p",
                                                    key + ".pub", "-m", package};
        qxv::bench::RunProgram(tool, env);  // both read the file once into the page cache
        qxv::bench::RunProgram(reference);
        std::vector<double> ours, theirs, ratios;
        for (int r = 0; r < runs; ++r) {
            const bool oursFirst = r % 2 == 0;
            double a = 0, b = 0;
            if (oursFirst) {
                a = qxv::bench::RunProgram(tool, env);
                b = qxv::bench::RunProgram(reference);
            } else {
                b = qxv::bench::RunProgram(reference);
                a = qxv::bench::RunProgram(tool, env);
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
