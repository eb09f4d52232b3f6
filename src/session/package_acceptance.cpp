/*
 * Runs the checks in the order they depend on each other and returns at the first that fails,
 * leaving the later results at their defaults. Trust needs the image that validation leaves in
 * a.image, and the links need the product it found.
 */
#include "session/package_acceptance.h"

#include "package/package_image.h"
#include "package/validate.h"
#include "session/link_check.h"

namespace qxv {

PackageAcceptance AcceptPackage(const std::string& path, std::shared_ptr<const PackageImage> image,
                                const TrustSettings& trust, const std::vector<Link>& links,
                                RunLog* log) {
    PackageAcceptance a;
    a.image = std::move(image);
    a.validation = a.image != nullptr ? ValidatePackage(*a.image, a.product, &a.message, log)
                                      : ValidatePackageImage(path, a.product, &a.image, &a.message,
                                                             &a.openError, log);
    if (a.validation == kPackageCannotOpen) {
        a.refusal = PackageAcceptance::Refusal::kCannotOpen;
        return a;
    }
    if (a.validation < 0) {
        a.refusal = PackageAcceptance::Refusal::kInvalid;
        return a;
    }
    a.trust = DecidePackageTrust(*a.image, trust);
    if (!a.trust.accepted) {
        a.refusal = PackageAcceptance::Refusal::kUntrusted;
        return a;
    }
    for (const Link link : links) {
        // The assignment is also the test: a refusing link's reason stays in a.link for the
        // caller. An empty list of links refuses nothing.
        if ((a.link = CheckLink(a.product, link, a.image->Size()))) {
            a.refusal = PackageAcceptance::Refusal::kLinkRefused;
            return a;
        }
    }
    return a;
}

}  // namespace qxv
