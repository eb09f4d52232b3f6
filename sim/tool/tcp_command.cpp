// qx-vantorix-sim tcp: a slave-family receiver's TCP upgrade service.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/tcp_upgrade_service.h"
#include "sim/tool/board_count.h"
#include "sim/tool/sim_command.h"

namespace qxv::simtool {

namespace {

// Runs one or more TCP upgrade services and prints a line for each session that ends. RunTcp
// checks the parsed options, loads the package, splits the listen address and starts the services,
// each of which serves connections on a thread of its own. The main thread then just waits for a
// stop signal and stops them. Session lines are therefore printed from the service threads,
// through the callback set before each Start.
struct TcpArgs {
    std::string listen = "127.0.0.1:3453";
    std::string package;
    std::string model;
    bool splitReply = false;
    bool wrongType = false;
    bool wrongWord = false;
    bool swappedMagic = false;
    bool neverAnswer = false;
    bool holdStream = false;
    bool stayOpen = false;
    int64_t closeAfter = -1;
    BoardCount services;
};

// Returns 2 for option values that cannot work, 1 when the package cannot be read or an address
// cannot be bound, and 0 after a stop signal.
int RunTcp(const TcpArgs& a) {
    if (const std::string problem = a.services.Problem(); !problem.empty()) {
        std::fprintf(stderr, "tcp: %s\n", problem.c_str());
        return 2;
    }
    TcpUpgradeOptions options;
    options.model = a.model;
    options.splitReply = a.splitReply;
    options.wrongType = a.wrongType;
    options.wrongWord = a.wrongWord;
    options.swappedMagic = a.swappedMagic;
    options.neverAnswer = a.neverAnswer;
    options.holdStream = a.holdStream;
    options.stayOpen = a.stayOpen;
    options.closeAfterBytes = a.closeAfter;
    if (!a.package.empty()) {
        std::ifstream in(a.package, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "tcp: cannot read %s\n", a.package.c_str());
            return 1;
        }
        // Loaded before sound is copied from options, so a service without faults compares the
        // stream with the package too.
        options.package.assign(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
    }
    const size_t colon = a.listen.rfind(':');
    const std::string host = colon == std::string::npos ? a.listen : a.listen.substr(0, colon);
    unsigned long port = 3453;
    if (colon != std::string::npos) {
        try {
            port = std::stoul(a.listen.substr(colon + 1));
        } catch (const std::exception&) {
            // Just above the valid range, so text that std::stoul refuses, such as "abc" or
            // nothing after the colon, ends in the same error as a number that is too large.
            port = 65536;
        }
    }
    // Must come before the cast to uint16_t further down, which would turn 65536 into 0 and so let
    // the system pick a port.
    if (port > 65535) {
        std::fprintf(stderr, "tcp: bad port in %s\n", a.listen.c_str());
        return 2;
    }

    // One fixed port cannot be bound by each of several services on the same host, so --count
    // above 1 demands port 0. The default address has a fixed port, so --listen must then be
    // given.
    if (a.services.Several() && port != 0) {
        std::fprintf(stderr, "tcp: several services listen on port 0 (each takes a free port)\n");
        return 2;
    }
    // The fault switches go to the service --fault-on names, or to every service.
    TcpUpgradeOptions sound = options;
    // Clears every switch that --fault-on hands out; for closeAfterBytes that means -1, since 0
    // already asks for a close. The model and the package stay, as they are checks and not faults.
    sound.splitReply = sound.wrongType = sound.wrongWord = sound.swappedMagic = false;
    sound.neverAnswer = sound.holdStream = sound.stayOpen = false;
    sound.closeAfterBytes = -1;

    std::vector<std::unique_ptr<TcpUpgradeService>> services;
    for (int i = 1; i <= a.services.count; ++i) {
        services.push_back(
            std::make_unique<TcpUpgradeService>(a.services.FaultsFor(i) ? options : sound));
        const std::string who = "tcp" + a.services.NameOf(i);
        // Set before Start, so that even the first session is reported. The name is captured by
        // value because the callback runs on the service's thread, after this pass of the loop has
        // ended.
        services.back()->SetOnSession([who](const TcpUpgradeSession& s) {
            std::printf(
                "%s: session: word \"%s\", model \"%s\", %u bytes announced, %llu came: %s\n",
                who.c_str(), s.word.c_str(), s.model.c_str(), s.announcedSize,
                static_cast<unsigned long long>(s.streamBytes),
                s.complete ? "complete" : s.problem.c_str());
            std::fflush(stdout);
        });
        if (!services.back()->Start(host, static_cast<uint16_t>(port))) {
            std::fprintf(stderr, "tcp: %s\n", services.back()->LastError().c_str());
            return 1;
        }
        // Prints the port the service really has, not the one asked for: with port 0 this line is
        // how a client learns where to connect.
        std::printf("tcp upgrade service%s on %s:%u\n", a.services.NameOf(i).c_str(), host.c_str(),
                    services.back()->Port());
    }
    std::fflush(stdout);
    // Returns within about 50 ms of SIGINT or SIGTERM, as it polls the flag.
    WaitForStopSignal();
    for (auto& service : services) {
        service->Stop();
    }
    return 0;
}

// Runs before main and adds the command to the registry that main reads.
const bool gRegistered = RegisterCommand(
    21, "tcp", "A slave-family receiver's TCP upgrade service on a local port",
    [](CLI::App& sub) -> CommandRunner {
        // Outlives this lambda through the returned runner, because parsing fills the fields
        // later.
        auto args = std::make_shared<TcpArgs>();
        sub.add_option("--listen", args->listen, "HOST:PORT to listen on (port 0: any)")
            ->capture_default_str();
        sub.add_option("--package", args->package, "Package file the stream must equal");
        sub.add_option("--model", args->model, "Model the request must carry");
        sub.add_flag("--split-reply", args->splitReply, "Send the reply in two pieces");
        sub.add_flag("--wrong-type", args->wrongType, "Reply with record type 1");
        sub.add_flag("--wrong-word", args->wrongWord, "Reply with the other handshake's word");
        sub.add_flag("--swapped-magic", args->swappedMagic, "Reply with the magic byte-swapped");
        sub.add_flag("--never-answer", args->neverAnswer, "Take the request, never reply");
        sub.add_flag("--hold-stream", args->holdStream, "Reply, then take no stream byte");
        sub.add_flag("--stay-open", args->stayOpen,
                     "Take the whole package, then never close the connection");
        sub.add_option("--close-after", args->closeAfter,
                       "Close the connection once this many stream bytes came");
        // The last text feeds the help of --fault-on; keep it in step with the fields that RunTcp
        // clears in sound.
        args->services.AddOptions(sub, "service",
                                  "with --listen on port 0, each on a free port of its own",
                                  "--split-reply, --wrong-type, --wrong-word, --swapped-magic, "
                                  "--never-answer, --hold-stream, --stay-open, --close-after");
        return [args] { return RunTcp(*args); };
    });

}  // namespace

}  // namespace qxv::simtool
