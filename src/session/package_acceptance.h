#pragma once
// Whether a package is taken for an upgrade, decided once for every face: it opens, it
// is a valid package of a supported product, its signature satisfies the trusted keys,
// and every link it is to go over serves its product. The wizard's package page, each
// board's run and the command line tool's check of a station ask this; each words the
// refusal as its face does.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/link.h"
#include "core/said.h"
#include "package/package_trust.h"
#include "package/product.h"
#include "session/link_check.h"

namespace qxv {

class PackageImage;
class RunLog;

struct PackageAcceptance {
    enum class Refusal {
        kNone,
        kCannotOpen,   // openError says why
        kInvalid,      // validation is the validator's code, message its refusal
        kUntrusted,    // trust says why
        kLinkRefused,  // a link cannot carry this package to its board (see link)
    };
    Refusal refusal = Refusal::kNone;
    int32_t validation = 0;  // the validator's result
    Said message;            // the validator's refusal, as its message box says it
    std::string openError;   // the system's reason a package did not open
    TrustDecision trust;     // once the package is valid
    LinkRefusal link;        // the first link that refused it
    ProductInfo product;     // as validation found it
    std::shared_ptr<const PackageImage> image;  // the package as it was read
    bool Accepted() const { return refusal == Refusal::kNone; }
};

// Validates image when given (the file is not read again), else reads and validates the
// file at path; the validator's lines go to log (the process-wide run log when null).
// Then the trust decision, then the links in order (CheckLink).
PackageAcceptance AcceptPackage(const std::string& path, std::shared_ptr<const PackageImage> image,
                                const TrustSettings& trust, const std::vector<Link>& links,
                                RunLog* log);

}  // namespace qxv
