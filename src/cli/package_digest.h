#pragma once
// The SHA-256 of a package file, for the record a production line keeps of each board,
// read in blocks: for a package that was refused before any image of it was made (an
// accepted package's record takes the digest of its image, PackageImage::Sha256Hex).

#include <string>

namespace qxv::cli {

// The file's SHA-256 in 64 lowercase hex digits; false (and *error) when it cannot be read.
bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error);

}  // namespace qxv::cli
