/*
 * Picks a run's package image, preferring one already in memory to the disk.
 */
#include "engines/run_package.h"

namespace qxv {

std::shared_ptr<const PackageImage> RunPackage(const UpgradeSettings& settings,
                                               PackageReadError* error) {
    // This path leaves *error untouched.
    if (settings.package != nullptr) {
        return settings.package;
    }
    return PackageImage::Read(settings.packagePath, error);
}

}  // namespace qxv
