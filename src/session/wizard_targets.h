#pragma once
// The boards the wizard's choices name, and which window they open: one target the
// upgrade window, several the station. The command line and the wizard decide it here.

#include <string>
#include <vector>

#include "session/upgrade_options.h"
#include "session/wizard_flow.h"

namespace qxv {

// Several targets open the station window; one opens the upgrade window.
inline bool OpensStation(size_t targets) {
    return targets > 1;
}

// The serial ports the wizard names: the ones ticked in the port list, else the one
// chosen or typed (none when that is empty too).
std::vector<std::string> WizardPorts(const WizardFlow& flow);
// The receivers the wizard names: the addresses listed, else the one typed.
std::vector<std::string> WizardAddresses(const WizardFlow& flow);
// How many boards the wizard's link type names.
size_t WizardTargetCount(const WizardFlow& flow);

// The wizard's choices as the command line's upgrade options: its package, the targets
// of its link type, the rates the operator chose, the restart choices.
UpgradeOptions WizardUpgradeOptions(const WizardFlow& flow);

// Why the several targets the wizard names cannot be run (a board named twice, an
// address that is none), or empty when they can or when there is one target.
std::string WizardTargetsProblem(const WizardFlow& flow);

}  // namespace qxv
