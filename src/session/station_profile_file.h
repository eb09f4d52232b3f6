#pragma once
// The system's side of a station profile's file: writing it whole, and who may change it.

#include <string>

namespace qxv {

// Writes text to a new file beside path, flushed to the disk, then renames it over path.
// On failure path is left as it was and no new file remains; false with *error.
bool ReplaceProfileFile(const std::string& path, const std::string& text, std::string* error);

// Why the last file call failed, as the system says it.
std::string ProfileFileError();

}  // namespace qxv
