// Data-phase efficiency of the XMODEM-1K sender on a paced line, against lrzsz's
// `sx -k` in the same run. A relay between two pseudo-terminals delivers bytes at the
// line rate (10 bits per byte, each direction); `rx -c` receives on the far side.
//
//   bench_serial_xmodem_relay [KiB [rounds [baud]]]   (default 1024 KiB, 1 round,
//                                                      115200 and 921600)
//
// With several rounds the two senders take turns going first, so that a change in the
// machine's load during the run does not favour one of them; the figures are means.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "pty_relay.h"
#include "serial/serial_driver.h"
#include "serial_test_support.h"
#include "sim/pty_port.h"
#include "xmodem_test_support.h"

// Sends one test image through a relay that paces two pseudo-terminals at a baud rate, with the
// project's own driver or with an external `sx` process, while a spawned `rx` stores what arrives.
// Each measurement builds its ports and relay afresh, takes its time from the relay's marks rather
// than from process run times, and compares the stored file with the image. The main loop averages
// these results per baud rate and prints both senders and their ratio. The image must be on disk
// before the first measurement, since `sx` reads it from the shared folder.
extern char** environ;

namespace qxv {
namespace {

// Starts a program found through PATH, with stdioFd as both its input and output and its error
// output discarded. Changing to dir in the child lets callers pass bare file names. Returns the
// child's pid, which the caller must wait for, or -1 if the spawn failed.
pid_t Spawn(int stdioFd, const std::string& dir, const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdioFd, 0);
    posix_spawn_file_actions_adddup2(&actions, stdioFd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // These pointers borrow the strings in args, which outlive the spawn call; the array must end
    // with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The defaults describe a failed run, so an early return from Measure counts as zero efficiency
// and a bad file.
struct Run {
    double efficiency = 0;  // payload / line capacity over the data phase
    double seconds = 0;
    bool fileOk = false;
};

enum class Sender { Ours, Sx };

Run Measure(Sender sender, uint32_t baud, const std::vector<uint8_t>& image,
            const std::filesystem::path& dir) {
    Run run;
    auto senderSide = PtyPort::Open();
    auto rxSide = PtyPort::Open();
    if (!senderSide || !rxSide) {
        std::fprintf(stderr, "cannot open pseudo-terminals\n");
        return run;
    }
    const std::string out = sender == Sender::Ours ? "ours.bin" : "sx.bin";
    // Output left by an earlier round must not pass for this run's result.
    std::filesystem::remove(dir / out);
    test::PtyRelay relay(*senderSide, *rxSide, baud);

    test::SwitchableSleeper sleeper;
    ScopedSleeper scoped(sleeper);
    SerialDriver driver(test::ConfigFor(senderSide->DevicePath(), baud));
    // Only our sender opens the driver; `sx` gets the slave descriptor of the same pseudo-terminal
    // directly.
    if (sender == Sender::Ours && driver.Open() != 1) {
        std::fprintf(stderr, "cannot open %s\n", senderSide->DevicePath().c_str());
        return run;
    }
    const pid_t rx = Spawn(rxSide->SlaveFd(), dir.string(), {"rx", "-c", "-q", out});
    if (rx < 0) {
        std::fprintf(stderr, "cannot start rx (Debian package lrzsz)\n");
        return run;
    }
    // rx may swallow its last ACK as it exits; from then on nobody answers.
    std::atomic<bool> rxDone{false};
    int rxStatus = -1;
    // A separate thread waits for rx because XmodemSend blocks this one. It switches the sleeper
    // while the send may still be in progress.
    std::thread reaper([&] {
        waitpid(rx, &rxStatus, 0);
        rxDone = true;
        sleeper.SetInstant(true);
    });

    int32_t result = 0;
    if (sender == Sender::Ours) {
        result = driver.XmodemSend(nullptr, image.data(), static_cast<int32_t>(image.size()));
    } else {
        const pid_t sx =
            Spawn(senderSide->SlaveFd(), dir.string(), {"sx", "-k", "-q", "image.bin"});
        // Once rx has gone, sx may wait long for an ACK that never comes.
        for (int i = 0; i < 200 && !rxDone.load(); ++i) {
            if (waitpid(sx, nullptr, WNOHANG) == sx) {
                break;
            }
            // 200 polls of 50 ms limit this loop to about 10 s.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        while (!rxDone.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(sx, SIGTERM);
        waitpid(sx, nullptr, 0);
    }
    // After the join, rxStatus can be read without a race, and the thread no longer refers to this
    // function's locals.
    reaper.join();
    relay.Stop();

    const test::PtyRelay::Marks marks = relay.GetMarks();
    // Without both marks in order the efficiency stays 0, which triggers the message below.
    if (marks.firstBlockNs >= 0 && marks.eotNs > marks.firstBlockNs) {
        run.seconds = static_cast<double>(marks.eotNs - marks.firstBlockNs) / 1e9;
        // Ten bits per byte make the capacity baud / 10 bytes per second. At 115200, 1048576 bytes
        // in 95 s give 1048576 / (95 * 11520), about 0.958.
        run.efficiency = static_cast<double>(image.size()) / (run.seconds * baud / 10.0);
    }
    std::ifstream file(dir / out, std::ios::binary);
    const std::vector<uint8_t> got((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
    // XMODEM pads the last block, so a longer file is accepted if it begins with the image. The
    // size test comes first because std::equal would otherwise read past a short file.
    run.fileOk = got.size() >= image.size() && std::equal(image.begin(), image.end(), got.begin());
    if (!run.fileOk || run.efficiency <= 0) {
        std::fprintf(stderr, "%s at %u: sender result %d, rx status %d, %zu bytes stored\n",
                     sender == Sender::Ours ? "XmodemSend" : "sx -k", baud, result, rxStatus,
                     got.size());
    }
    return run;
}

}  // namespace
}  // namespace qxv

int main(int argc, char** argv) {
    using namespace qxv;
    const size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    // Text that is not a number gives 0 and is raised to 1, so the division by rounds below is
    // always defined.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const std::vector<uint8_t> image = test::TestImage(kib * 1024, 11);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qxv-relay-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any sender starts.
        std::ofstream(dir / "image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
    }

    std::printf(
        "XMODEM-1K data phase on a paced pty relay, %zu KiB image, receiver rx -c, %d round(s)\n",
        kib, rounds);
    std::printf("%8s  %-12s %9s %11s %7s\n", "baud", "sender", "seconds", "efficiency", "files");
    bool allOk = true;
    std::vector<uint32_t> bauds = {115200, 921600};
    if (argc > 3) {
        bauds = {static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10))};
    }
    for (uint32_t baud : bauds) {
        double ours = 0, sx = 0, oursSeconds = 0, sxSeconds = 0;
        bool oursOk = true, sxOk = true;
        for (int r = 0; r < rounds; ++r) {
            for (int turn = 0; turn < 2; ++turn) {
                // Round 0 runs ours then sx, round 1 sx then ours, and so on.
                const bool oursNow = (turn == 0) == (r % 2 == 0);
                // Each run adds its share of the mean, so a failed one pulls the mean down; one
                // bad file marks that sender BAD for the whole baud rate.
                const Run run = Measure(oursNow ? Sender::Ours : Sender::Sx, baud, image, dir);
                (oursNow ? ours : sx) += run.efficiency / rounds;
                (oursNow ? oursSeconds : sxSeconds) += run.seconds / rounds;
                (oursNow ? oursOk : sxOk) &= run.fileOk;
            }
        }
        std::printf("%8u  %-12s %9.3f %10.2f%% %7s\n", baud, "XmodemSend", oursSeconds, ours * 100,
                    oursOk ? "ok" : "BAD");
        std::printf("%8u  %-12s %9.3f %10.2f%% %7s\n", baud, "sx -k", sxSeconds, sx * 100,
                    sxOk ? "ok" : "BAD");
        std::printf("%8u  ratio XmodemSend / sx -k: %.4f\n", baud, sx > 0 ? ours / sx : 0.0);
        std::fflush(stdout);
        allOk = allOk && oursOk && sxOk;
    }
    std::filesystem::remove_all(dir);
    return allOk ? 0 : 1;
}
