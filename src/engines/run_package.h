#pragma once
// The package an engine's run sends: the image its settings carry, read and validated
// once before the run, so that what was checked is what goes out.

#include <memory>

#include "core/upgrade_settings.h"
#include "package/package_image.h"

namespace qxv {

// settings.package, or, when no one handed an image over, the file at
// settings.packagePath read now, once. Null with *error when that cannot be read.
std::shared_ptr<const PackageImage> RunPackage(const UpgradeSettings& settings,
                                               PackageReadError* error);

// The read failed because the file could not be opened (rather than read whole).
inline bool NotOpened(const PackageReadError& error) {
    return error.kind == PackageReadError::Kind::kCannotOpen ||
           error.kind == PackageReadError::Kind::kNotRegularFile;
}

}  // namespace qxv
