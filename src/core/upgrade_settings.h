#pragma once
// The operator's choices for one upgrade run. Copied by value from the wizard to
// start-up, to the main window and to the worker; the engines only read it.

#include <cstdint>
#include <memory>
#include <string>

#include "core/link.h"

namespace qxv {

class PackageImage;
struct ProductInfo;
class ReportTarget;

struct UpgradeSettings {
    std::string packagePath;
    // The package at packagePath as it was read once and validated: what the engines send.
    // Every copy shares the one image. Null only where no one has read it yet: an engine
    // then reads it itself from packagePath.
    std::shared_ptr<const PackageImage> package;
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
