#include "sim/tool/board_count.h"

namespace qxv::simtool {

void BoardCount::AddOptions(CLI::App& sub, const char* what, const char* where,
                            const char* faults) {
    sub.add_option("--count", count,
                   std::string("Run N ") + what + "s in one process (" + where + ")")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    sub.add_option("--fault-on", faultOn,
                   std::string("Give the fault switches (") + faults + ") to " + what +
                       " K only, else they go to every " + what);
}

// Both names are built by appending to a string that already holds the prefix. Putting
// a prefix in front of a temporary (" " + std::to_string(i)) inserts at its start, and
// GCC 12's optimiser then sees a copy it cannot bound and warns (-Wrestrict).
std::string BoardCount::LinkFor(const std::string& link, int i) const {
    if (!Several()) {
        return link;
    }
    std::string path = link;
    path += '-';
    path += std::to_string(i);
    return path;
}

std::string BoardCount::NameOf(int i) const {
    if (!Several()) {
        return {};
    }
    std::string name(1, ' ');
    name += std::to_string(i);
    return name;
}

std::string BoardCount::Problem() const {
    if (faultOn < 0 || faultOn > count) {
        return "--fault-on " + std::to_string(faultOn) + " names no board of --count " +
               std::to_string(count);
    }
    return {};
}

}  // namespace qxv::simtool
