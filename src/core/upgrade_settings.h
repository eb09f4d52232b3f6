#pragma once
// The operator's choices for one upgrade run. Copied by value from the wizard to
// start-up, to the main window and to the worker; the engines only read it.

#include <cstdint>
#include <string>

#include "core/link.h"

namespace qxv {

struct ProductInfo;
class ReportTarget;

struct UpgradeSettings {
    std::string packagePath;
    ProductInfo* product = nullptr;  // not owned: the wizard's record
    Link linkType = Link::kTcp;
    bool autoRestart = false;
    std::string receiverIp;
    std::string receiverPort;
    bool rebootAfterUpgrade = false;
    std::string comPort;
    ReportTarget* window = nullptr;  // not owned: where a worker reports
};

}  // namespace qxv
