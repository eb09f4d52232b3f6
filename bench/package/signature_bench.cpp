// The cost of reading a package into its image (one pass: the bytes, the CRC-32 that
// validation checks, the BLAKE2b-512 that the signature's default form signs and the
// SHA-256 of the records) and validating it, against checking its signature on that
// image: time, and the peak memory of a process that does nothing else (the image holds
// the package once), for a small and a large package.
// Signs with the minisign program (Debian package minisign). The whole of
// `qx-vantorix-cli check --trust` against `minisign -Vm` is bench_check_trust's.
//
// Run: build-rel/bench/package/bench_package_signature [MiB [small MiB]]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_programs.h"
#include "package/package_builder.h"
#include "package/package_image.h"
#include "package/package_trust.h"
#include "package/validate.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Measured {
    double seconds = 0;  // best of three
    double peakMiB = 0;  // the measuring process's peak resident memory
    bool ok = false;
};

// Runs work three times in a child process of its own, so that its peak memory is the
// work's alone.
Measured Measure(const std::function<bool()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        double best = 1e30;
        bool ok = true;
        for (int i = 0; i < 3; ++i) {
            const auto t0 = Clock::now();
            ok = work() && ok;
            best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        // The figures go back through a file named after the child.
        std::FILE* out =
            std::fopen(("/tmp/qxv-bench-sig-" + std::to_string(getpid())).c_str(), "w");
        std::fprintf(out, "%.9f %d\n", best, ok ? 1 : 0);
        std::fclose(out);
        _exit(0);
    }
    Measured m;
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        return m;
    }
    const std::string file = "/tmp/qxv-bench-sig-" + std::to_string(pid);
    if (std::FILE* in = std::fopen(file.c_str(), "r")) {
        int ok = 0;
        if (std::fscanf(in, "%lf %d", &m.seconds, &ok) == 2) {
            m.ok = ok == 1;
        }
        std::fclose(in);
    }
    std::remove(file.c_str());
    m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t sizes[] = {argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 16,
                            argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256};
    const auto dir = std::filesystem::temp_directory_path() / "qxv-bench-signature";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string key = (dir / "bench").string();
    if (qxv::bench::RunProgram({"minisign", "-G", "-W", "-p", key + ".pub", "-s", key + ".key"}) <
        0) {
        std::fprintf(stderr, "minisign failed (Debian package minisign)\n");
        return 1;
    }
    const qxv::TrustSettings trust{{key + ".pub"}, {}};
    std::printf("a process doing nothing: peak %.1f MiB\n", Measure([] { return true; }).peakMiB);
    for (const size_t mib : sizes) {
        const std::string package = (dir / "fw.pkg").string();
        if (!qxv::bench::WriteSignedPackage(package, mib, key)) {
            return 1;
        }
        const Measured validate = Measure([&package] {
            qxv::ProductInfo product;
            std::shared_ptr<const qxv::PackageImage> image;
            return qxv::ValidatePackageImage(package, product, &image) == qxv::kPackageAccepted;
        });
        qxv::ProductInfo product;
        std::shared_ptr<const qxv::PackageImage> image;
        qxv::ValidatePackageImage(package, product, &image);
        const Measured check = Measure([&image, &trust] {
            return image != nullptr && qxv::DecidePackageTrust(*image, trust).accepted;
        });
        if (!validate.ok || !check.ok) {
            std::fprintf(stderr, "the %zu MiB package was refused\n", mib);
            return 1;
        }
        const double mb = static_cast<double>(mib << 20) / 1e6;
        std::printf(
            "%4zu MiB: read and validate %.3f s (%.0f MB/s, peak %.1f MiB); signature on the "
            "image %.3f s (%.0f MB/s, peak %.1f MiB); signature/read %.2fx\n",
            mib, validate.seconds, mb / validate.seconds, validate.peakMiB, check.seconds,
            mb / check.seconds, check.peakMiB, check.seconds / validate.seconds);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
