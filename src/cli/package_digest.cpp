// SHA-256 of a package file in blocks, from the digests that package images use.

#include "cli/package_digest.h"

#include <array>
#include <vector>

#include "package/package_file.h"
#include "package/package_image.h"
#include "package/signature_crypto.h"

namespace qxv::cli {

bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error) {
    PackageFile file;
    // A refused open has two sources of explanation: Kind(), when it is set, says what the path
    // turned out to be, otherwise Error() holds the reason.
    if (!file.Open(path)) {
        *error =
            file.Kind() != nullptr ? std::string("it is ") + file.Kind()->english : file.Error();
        return false;
    }
    StreamDigest digest(StreamDigest::Algorithm::kSha256);
    if (!digest.Ready(error)) {
        return false;
    }
    std::vector<uint8_t> block(1 << 20);
    // A read may return fewer bytes than asked for, so the offset advances by what arrived. Size()
    // bounds the loop, and a read of 0 bytes ends it early if the data stops before that size.
    for (uint64_t offset = 0; offset < file.Size();) {
        const int64_t n = file.ReadAt(offset, block.data(), block.size());
        if (n < 0) {
            *error = "read error at byte " + std::to_string(offset);
            return false;
        }
        if (n == 0) {
            break;
        }
        digest.Update(block.data(), static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    std::array<uint8_t, 32> sha256;
    // *hex is assigned after the last block, so a failed call leaves it unchanged.
    digest.Finish(sha256);
    *hex = LowerHex(sha256);
    return true;
}

}  // namespace qxv::cli
