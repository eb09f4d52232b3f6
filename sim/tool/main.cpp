// qx-vantorix-sim: simulated receiver boards on pseudo-terminals and the TCP upgrade
// service on a loopback port, with fault injection, for tests, the demo and rehearsal.

#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "sim/tool/sim_command.h"

namespace qxv::simtool {

namespace {

// Collects subcommands in a registry, builds a CLI11 parser from them and runs the one the user
// named. Commands register during static initialisation, before main. Each setup then binds its
// options and returns a runner, which main calls once parsing is over. The signal handler just
// raises an atomic flag that running commands poll.
struct Entry {
    const char* name;
    const char* description;
    CommandSetup setup;
};

// A function-local static is built on first use, so a registration from another file's static
// initialiser finds it ready whatever the order. Commands with equal order numbers can coexist.
std::multimap<int, Entry>& Registry() {
    static std::multimap<int, Entry> registry;
    return registry;
}

std::atomic<bool> gStop{false};

}  // namespace

void OnSignal(int) {
    gStop = true;
}

bool RegisterCommand(int order, const char* name, const char* description, CommandSetup setup) {
    Registry().emplace(order, Entry{name, description, std::move(setup)});
    return true;
}

bool StopSignalled() {
    return gStop.load();
}

void WaitForStopSignal() {
    while (!gStop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace qxv::simtool

int main(int argc, char** argv) {
    using namespace qxv::simtool;
    std::setlocale(LC_ALL, "");
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Otherwise a write to a closed pipe or connection would kill the process instead of returning
    // an error.
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app{"Simulated receiver boards and TCP upgrade service for rehearsing and testing.",
                 "qx-vantorix-sim"};
    app.require_subcommand(1);
    app.footer(
        "Each simulator runs until it gets SIGINT or SIGTERM. Exit codes: 0 normal end,\n"
        "1 the simulator failed, 2 usage error.");

    std::vector<std::pair<CLI::App*, CommandRunner>> runners;
    for (auto& [order, entry] : Registry()) {
        CLI::App* sub = app.add_subcommand(entry.name, entry.description);
        runners.emplace_back(sub, entry.setup(*sub));
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Prints the message; CLI11's own exit code is dropped in favour of 2.
        app.exit(e);
        return 2;
    }
    for (auto& [sub, run] : runners) {
        if (sub->parsed()) {
            return run();
        }
    }
    return 2;
}
