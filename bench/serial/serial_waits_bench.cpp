// The waits a serial upgrade prescribes, timed as the engines make them (the board link's
// pauses and rests, on an open pseudo-terminal with the real sleeper), against the sum
// they prescribe; beside them, the same waits as plain sleeps one after another, as they
// were made before they ran to deadlines.
//
//   bench_serial_waits [rounds]   (default 3; the figures are min / median / max)
//
// The fixed pauses of the slave engine's serial path with automatic restart and a
// board that needs product mode: 1000 ms after the purge, 2000 ms after "unlogall",
// 1 ms twice between the resets, 100, 100, 100, 1000 and 100 ms in the product-mode
// set-up, 1000 ms after the updater's banner (5402 ms). The budgets on a quiet line: a
// word wait of 4000 (400 polls of 10 ms) and 400 passes of the boot wait (a wake-up
// word written, a poll, a rest of 5 ms: 2000 ms).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/sleeper.h"
#include "engines/board_link.h"
#include "sim/pty_port.h"

namespace {

using Steady = std::chrono::steady_clock;

double Ms(const std::function<void()>& work) {
    const auto begin = Steady::now();
    work();
    return std::chrono::duration<double, std::milli>(Steady::now() - begin).count();
}

struct Spread {
    double min, median, max;
};

Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

void Print(const char* what, double sum, const std::vector<double>& took) {
    const Spread s = SpreadOf(took);
    std::printf("  %-34s sum %7.1f ms  took %8.1f %8.1f %8.1f ms  (median %+.2f %%)\n", what, sum,
                s.min, s.median, s.max, 100 * (s.median - sum) / sum);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    auto board = qxv::PtyPort::Open();
    if (!board) {
        std::fprintf(stderr, "cannot open a pseudo-terminal\n");
        return 1;
    }
    // The board's side takes and drops whatever the engine writes.
    std::atomic<bool> stop{false};
    std::thread sink([&] {
        uint8_t buffer[256];
        while (!stop.load()) {
            board->Read(buffer, sizeof buffer, 20);
        }
    });
    const std::atomic<bool> never{false};
    qxv::BoardLink link(never);
    if (!link.Open(board->DevicePath(), 115200).opened) {
        std::fprintf(stderr, "cannot open %s\n", board->DevicePath().c_str());
        stop = true;
        sink.join();
        return 1;
    }

    const std::vector<int> pauses = {1000, 2000, 1, 1, 100, 100, 100, 1000, 100, 1000};
    int pauseSum = 0;
    for (int ms : pauses) {
        pauseSum += ms;
    }
    std::vector<double> pauseTook, pausePlain, wordTook, wordPlain, bootTook, bootPlain;
    for (int r = 0; r < rounds; ++r) {
        pauseTook.push_back(Ms([&] {
            for (int ms : pauses) {
                if (ms < qxv::BoardLink::kPollMs) {
                    qxv::CurrentSleeper().SleepMs(ms);  // as between the resets
                } else {
                    link.Pause(ms);
                }
            }
        }));
        pausePlain.push_back(Ms([&] {
            for (int ms : pauses) {
                for (int left = ms; left > 0; left -= qxv::BoardLink::kPauseSliceMs) {
                    std::this_thread::sleep_for(
                        std::chrono::milliseconds(std::min(left, qxv::BoardLink::kPauseSliceMs)));
                }
            }
        }));
        wordTook.push_back(Ms([&] { link.WaitFor("never said", nullptr, 4000); }));
        wordPlain.push_back(Ms([&] {
            bool quiet = true;
            for (int i = 0; i < 400; ++i) {
                link.Listen(&quiet);
                std::this_thread::sleep_for(std::chrono::milliseconds(qxv::BoardLink::kPollMs));
            }
        }));
        bootTook.push_back(Ms([&] {
            bool quiet = true;
            for (int i = 0; i < 400; ++i) {
                link.Listen(&quiet);
                link.Say("@@@@@@");
                link.Rest(quiet, 5);
            }
        }));
        bootPlain.push_back(Ms([&] {
            bool quiet = true;
            for (int i = 0; i < 400; ++i) {
                link.Listen(&quiet);
                link.Say("@@@@@@");
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }));
    }
    std::printf("prescribed waits of the serial upgrade, %d round(s): min / median / max\n",
                rounds);
    Print("fixed pauses", pauseSum, pauseTook);
    Print("  the same as plain sleeps", pauseSum, pausePlain);
    Print("word wait, budget 4000", 4000, wordTook);
    Print("  the same as plain sleeps", 4000, wordPlain);
    Print("boot wait, 400 passes of 5 ms", 2000, bootTook);
    Print("  the same as plain sleeps", 2000, bootPlain);
    const double sum = pauseSum + 4000 + 2000;
    std::vector<double> all, plain;
    for (int r = 0; r < rounds; ++r) {
        all.push_back(pauseTook[r] + wordTook[r] + bootTook[r]);
        plain.push_back(pausePlain[r] + wordPlain[r] + bootPlain[r]);
    }
    Print("all of them", sum, all);
    Print("  the same as plain sleeps", sum, plain);
    link.Release();
    stop = true;
    sink.join();
    return 0;
}
