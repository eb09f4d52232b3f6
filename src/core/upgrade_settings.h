#pragma once
// The operator's choices for one upgrade run. Copied by value from the wizard to
// start-up, to the main window and to the worker; the engines only read it.

#include <cstdint>
#include <memory>
#include <string>

namespace qxv {

class PackageImage;
struct ProductInfo;
class ReportTarget;

inline constexpr int32_t kLinkTcp = 0;
inline constexpr int32_t kLinkCom = 1;

struct UpgradeSettings {
    std::string packagePath;
    // The package at packagePath as it was read once and validated: what the engines send.
    // Every copy shares the one image. Null only where no one has read it yet: an engine
    // then reads it itself from packagePath.
    std::shared_ptr<const PackageImage> package;
    ProductInfo* product = nullptr;  // not owned: the wizard's record
    int32_t linkType = kLinkTcp;     // 0 TCP, 1 COM
    bool autoRestart = false;
    std::string receiverIp;
    std::string receiverPort;
    bool rebootAfterUpgrade = false;
    std::string comPort;
    ReportTarget* window = nullptr;  // not owned: where a worker reports
};

}  // namespace qxv
