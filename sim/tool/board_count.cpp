#include "sim/tool/board_count.h"

namespace qxv::simtool {

void BoardCount::AddOptions(CLI::App& sub, const char* what, const char* faults) {
    sub.add_option("--count", count,
                   std::string("Run N ") + what +
                       "s in one process (a --link PATH becomes PATH-1 " + "... PATH-N)")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    sub.add_option("--fault-on", faultOn,
                   std::string("Give the fault switches (") + faults + ") to " + what +
                       " K only, else they go to every " + what);
}

std::string BoardCount::Problem() const {
    if (faultOn < 0 || faultOn > count) {
        return "--fault-on " + std::to_string(faultOn) + " names no board of --count " +
               std::to_string(count);
    }
    return {};
}

}  // namespace qxv::simtool
