// Appending a record under a lock, the POSIX way: O_APPEND, and flock so that tools on
// several stations sharing one file never interleave their lines or both write a header.
// A record goes in whole or not at all: a write cut short (a full disk) is undone, and a
// file whose last line was cut short before gets a line end first.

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

bool RecordPathUsable(const std::string& path, std::string* problem) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            *problem = "is a symbolic link";
        } else if (S_ISDIR(st.st_mode)) {
            *problem = "is a directory";
        } else if (!S_ISREG(st.st_mode)) {
            *problem = "is not a regular file";
        } else if (::access(path.c_str(), W_OK) != 0) {
            *problem = std::string("cannot be written (") + std::strerror(errno) + ")";
        } else {
            return true;
        }
        return false;
    }
    if (errno != ENOENT) {
        *problem = std::strerror(errno);
        return false;
    }
    // A new file: its folder has to be there and take files.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
        *problem = "is in a folder that does not exist";
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        *problem = std::string("cannot be created there (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool AppendLocked(const std::string& path, const std::string& headerIfNew, const std::string& text,
                  std::string* error) {
    // Never blocks on a FIFO and never follows a symbolic link; what is not a regular
    // file is refused below.
    const int fd = ::open(path.c_str(),
                          O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *error = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "not a regular file";
        ::close(fd);
        return false;
    }
    bool ok = ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0;
    std::string lead;
    if (ok && st.st_size == 0) {
        lead = headerIfNew;
    } else if (ok) {
        char last = '\n';
        ok = ::pread(fd, &last, 1, st.st_size - 1) == 1;
        // A line left unfinished gets its end. (A character, not a literal assigned to the
        // string: with that, GCC 12's optimiser warns of an overlapping copy, -Wrestrict.)
        if (last != '\n') {
            lead.push_back('\n');
        }
    }
    ok = ok && WriteAll(fd, lead + text);
    if (!ok) {
        *error = std::strerror(errno);
        // Nothing of this record stays: the next one starts on a clean line.
        (void)::ftruncate(fd, st.st_size);
    }
    if (::close(fd) != 0 && ok) {
        *error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace qxv
