// CRC-32 throughput against zlib's on the same buffer, and the time to validate a
// package of the same size. Run: build/bench/package/bench_package_crc [MiB]

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "core/run_log.h"
#include "package/crc32.h"
#include "package/package_builder.h"
#include "package/validate.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the fastest of the rounds, since interference from the rest of the system only adds time;
// with no rounds it returns the 1e30 start value.
template <typename F>
double BestSeconds(int rounds, F&& f) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        f();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        best = std::min(best, s);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const size_t size = mib << 20;
    std::vector<uint8_t> buf(size);
    std::mt19937_64 rng(42);
    // Whole 8-byte words leave no tail unfilled, because size is a multiple of 1 MiB.
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t v = rng();
        std::memcpy(buf.data() + i, &v, 8);
    }

    // Writes to a volatile must happen, so the compiler cannot drop the CRC calls as unused work.
    volatile uint32_t sink = 0;
    const double ours = BestSeconds(3, [&] { sink = qxv::Crc32(buf.data(), buf.size()); });
    // Saved before zlib's rounds overwrite sink, which then holds zlib's value for the comparison.
    const uint32_t ourCrc = sink;
    const double zl =
        BestSeconds(3, [&] { sink = static_cast<uint32_t>(crc32_z(0L, buf.data(), buf.size())); });
    if (ourCrc != sink) {
        std::fprintf(stderr, "CRC mismatch: ours 0x%08x, zlib 0x%08x\n", ourCrc, sink);
        return 1;
    }
    // Decimal megabytes: 256 MiB counts as 268.4 MB.
    const double mb = static_cast<double>(size) / 1e6;
    std::printf("CRC-32 over %zu MiB: ours %.0f MB/s, zlib %.0f MB/s, ratio %.2fx\n", mib,
                mb / ours, mb / zl, zl / ours);

    // Validation of a package of the same size, read from a file in blocks.
    const auto path = std::filesystem::temp_directory_path() / "qxv-bench-package.bin";
    {
        // The block's end closes the stream, flushing the file before validation opens it, and
        // frees pkg.
        const auto pkg = qxv::BuildSlavePackage("KC6E9", 0, buf);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pkg.data()),
                  static_cast<std::streamsize>(pkg.size()));
    }
    // clear() alone keeps the capacity; shrink_to_fit() asks for the memory back.
    buf.clear();
    buf.shrink_to_fit();
    int32_t result = 0;
    // Each round starts from a fresh ProductInfo, and result keeps the last round's code.
    const double validate = BestSeconds(3, [&] {
        qxv::ProductInfo p;
        result = qxv::ValidatePackage(path.string(), p);
    });
    std::filesystem::remove(path);
    std::printf("ValidatePackage of a %zu MiB package: %.3f s (result %d), %.0f MB/s\n", mib,
                validate, result, mb / validate);
    return result == 0 ? 0 : 1;
}
