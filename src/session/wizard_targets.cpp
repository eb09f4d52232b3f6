/*
 * Turns the wizard's choices into the boards and options of an upgrade run. The link type decides
 * between serial ports and network addresses, and for each of these a list that is not empty wins
 * over the single value. The count, the options and the problem check all go through the same two
 * lookups, so they agree on which boards are meant.
 */
#include "session/wizard_targets.h"

#include "session/upgrade_target.h"

namespace qxv {

// The two sources are not merged: with comPorts {COM3, COM4} and comPort COM7 the result is COM3
// and COM4.
std::vector<std::string> WizardPorts(const WizardFlow& flow) {
    if (!flow.comPorts.empty()) {
        return flow.comPorts;
    }
    return flow.comPort.empty() ? std::vector<std::string>{}
                                : std::vector<std::string>{flow.comPort};
}

std::vector<std::string> WizardAddresses(const WizardFlow& flow) {
    if (!flow.receiverIps.empty()) {
        return flow.receiverIps;
    }
    return flow.receiverIp.empty() ? std::vector<std::string>{}
                                   : std::vector<std::string>{flow.receiverIp};
}

size_t WizardTargetCount(const WizardFlow& flow) {
    return flow.linkType == Link::kCom   ? WizardPorts(flow).size()
           : flow.linkType == Link::kTcp ? WizardAddresses(flow).size()
                                         : 0;
}

UpgradeOptions WizardUpgradeOptions(const WizardFlow& flow) {
    UpgradeOptions options;
    options.package = flow.packagePath;
    if (flow.linkType == Link::kCom) {
        options.ports = WizardPorts(flow);
        options.autoRestart = flow.autoRestart != 0;
        // The given flag tells a chosen rate from a default one, so both fields are set together.
        if (flow.product.userBaud) {
            options.baud = std::to_string(flow.product.commBaud);
            options.baudGiven = true;
        }
        // "Default" is the text the flow starts with; the comparison is exact.
        if (flow.downloadRateText != "Default") {
            options.downloadBaud = std::to_string(flow.product.downloadBaud);
            options.downloadBaudGiven = true;
        }
    } else if (flow.linkType == Link::kTcp) {
        options.tcps = WizardAddresses(flow);
        options.reboot = flow.rebootAfterUpgrade;
    }
    return options;
}

std::string WizardTargetsProblem(const WizardFlow& flow) {
    // Zero or one target returns here, so a lone address is not checked by this function.
    if (!OpensStation(WizardTargetCount(flow))) {
        return {};
    }
    const UpgradeOptions options = WizardUpgradeOptions(flow);
    std::vector<UpgradeTarget> targets;
    std::string problem;
    return MakeUpgradeTargets(options.ports, options.tcps, &targets, &problem) ? std::string{}
                                                                               : problem;
}

}  // namespace qxv
