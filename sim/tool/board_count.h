#pragma once
// Several simulated boards from one command: --count N puts them at PATH-1 ... PATH-N
// (or on N ports), --fault-on K gives the fault switches to board K only.

#include <CLI/CLI.hpp>
#include <string>

namespace qxv::simtool {

struct BoardCount {
    int count = 1;
    int faultOn = 0;  // 0: the fault switches apply to every board

    // Adds --count and --fault-on to sub; what describes one board ("board", "service"),
    // where says where the N of them are found, faults lists the switches --fault-on
    // hands to one board.
    void AddOptions(CLI::App& sub, const char* what, const char* where, const char* faults);
    // What is wrong with the two options, or empty.
    std::string Problem() const;
    bool Several() const { return count > 1; }
    // Board i (1-based): its link path and whether the fault switches are its.
    std::string LinkFor(const std::string& link, int i) const;
    bool FaultsFor(int i) const { return faultOn == 0 || faultOn == i; }
    // "" for a single board, " 3" for the third of several: how its lines name it.
    std::string NameOf(int i) const;
};

}  // namespace qxv::simtool
