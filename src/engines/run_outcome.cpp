/*
 * Gives each step of a run a fixed, lower-case name with hyphens. The explanations put these names
 * into their sentences in either language, so changing one changes what the operator reads. The
 * returned pointers refer to string literals: they stay valid for the whole program and must not
 * be freed.
 */
#include "engines/run_outcome.h"

namespace qxv {

const char* RunStepName(RunStep step) {
    // There is no default label, so a compiler that checks switches can report a step that was
    // added without a name.
    switch (step) {
        case RunStep::kNone:
            return "none";
        case RunStep::kOpenPort:
            return "open-port";
        case RunStep::kReadPackage:
            return "read-package";
        case RunStep::kLinkLost:
            return "link-lost";
        case RunStep::kBootPrompt:
            return "boot-prompt";
        case RunStep::kSendDaemon:
            return "send-daemon";
        case RunStep::kDaemonCheck:
            return "daemon-check";
        case RunStep::kProductCheck:
            return "product-check";
        case RunStep::kSendModule:
            return "send-module";
        case RunStep::kModuleAnswer:
            return "module-answer";
        case RunStep::kResetBoard:
            return "reset-board";
        case RunStep::kProgressTimer:
            return "progress-timer";
        case RunStep::kAwaitUpdater:
            return "await-updater";
        case RunStep::kSendPackage:
            return "send-package";
        case RunStep::kVerdict:
            return "verdict";
        case RunStep::kConnect:
            return "connect";
        case RunStep::kHandshake:
            return "handshake";
        case RunStep::kStream:
            return "stream";
        case RunStep::kUnsupportedLink:
            return "unsupported-link";
        case RunStep::kPowerCycle:
            return "power-cycle";
        case RunStep::kStartBoard:
            return "start-board";
    }
    // Reached only by a value that matches none of the cases, such as a number cast to RunStep;
    // callers still get a printable string and not null.
    return "unknown";
}

}  // namespace qxv
