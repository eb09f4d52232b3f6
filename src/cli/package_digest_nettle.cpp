// SHA-256 through Nettle (Debian package nettle-dev).

#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/package_digest.h"

namespace qxv::cli {

bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe. O_CLOEXEC
    // keeps the descriptor out of programs started from this process.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    sha256_ctx ctx;
    sha256_init(&ctx);
    std::vector<uint8_t> block(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        // A signal can interrupt the read before any data arrives; that is no failure, so the same
        // read is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The error text is taken before close(), which may overwrite errno.
        if (n < 0) {
            *error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        sha256_update(&ctx, static_cast<size_t>(n), block.data());
    }
    ::close(fd);
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    static const char kDigits[] = "0123456789abcdef";
    // *hex is first touched here, so the failure returns above leave it unchanged.
    hex->clear();
    for (const uint8_t b : digest) {
        *hex += kDigits[b >> 4];
        *hex += kDigits[b & 0x0F];
    }
    return true;
}

}  // namespace qxv::cli
