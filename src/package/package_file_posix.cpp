// The POSIX side of PackageFile: open without blocking, fstat, pread.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "package/package_file.h"

namespace qxv {

namespace {

// What a path that is not a regular file names, for the refusal.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe (FIFO)";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

}  // namespace

PackageFile::~PackageFile() {
    Close();
}

bool PackageFile::Open(const std::string& path, std::string* error) {
    Close();
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait forever. It has
    // no effect on reading a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (error != nullptr) {
            *error = std::strerror(errno);
        }
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        if (error != nullptr) {
            *error = S_ISREG(st.st_mode) || st.st_mode == 0
                         ? std::string(std::strerror(err))
                         : std::string(KindOf(st.st_mode)) + ", not a package file";
        }
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

void PackageFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    size_ = 0;
}

int64_t PackageFile::ReadAt(uint64_t offset, void* out, size_t length) const {
    auto* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool PackageFile::ReadExactly(uint64_t offset, std::vector<uint8_t>& out) const {
    return ReadAt(offset, out.data(), out.size()) == static_cast<int64_t>(out.size());
}

}  // namespace qxv
