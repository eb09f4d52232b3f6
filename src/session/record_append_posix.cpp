// Appending a record under a lock, the POSIX way: O_APPEND, and flock so that tools on
// several stations sharing one file never interleave their lines or both write a header.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "session/board_record.h"

namespace qxv {

namespace {

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool AppendLocked(const std::string& path, const std::string& headerIfNew, const std::string& text,
                  std::string* error) {
    // Never blocks on a FIFO; what is not a regular file is refused below.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "not a regular file";
        ::close(fd);
        return false;
    }
    bool ok = ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0;
    ok = ok && WriteAll(fd, (st.st_size == 0 ? headerIfNew : std::string()) + text);
    if (!ok) {
        *error = std::strerror(errno);
    }
    if (::close(fd) != 0 && ok) {
        *error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace qxv
