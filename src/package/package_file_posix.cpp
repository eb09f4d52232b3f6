// The POSIX side of PackageFile: look before opening, open without waiting, pread.

#include "package/package_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qxv {

namespace {

const FileKind kDirectory{"目录", "a directory"};
const FileKind kFifo{"命名管道", "a FIFO (named pipe)"};
const FileKind kCharDevice{"字符设备", "a character device"};
const FileKind kBlockDevice{"块设备", "a block device"};
const FileKind kSocket{"套接字", "a socket"};
const FileKind kOther{"特殊文件", "a special file"};

// Null stands for a regular file, so a non-null result is both the refusal and the description
// that Kind() gives out.
const FileKind* KindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return nullptr;
    }
    if (S_ISDIR(mode)) {
        return &kDirectory;
    }
    if (S_ISFIFO(mode)) {
        return &kFifo;
    }
    if (S_ISCHR(mode)) {
        return &kCharDevice;
    }
    if (S_ISBLK(mode)) {
        return &kBlockDevice;
    }
    if (S_ISSOCK(mode)) {
        return &kSocket;
    }
    return &kOther;
}

}  // namespace

PackageFile::~PackageFile() {
    Close();
}

// Closing first clears the error, kind and size of an earlier path. fd_ and size_ are set only
// once both looks have passed, so IsOpen() stays false after a failure.
bool PackageFile::Open(const std::string& path) {
    Close();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    // Here error_ stays empty, because no system call failed; a caller tells this refusal from a
    // failed open by Kind().
    if ((kind_ = KindOf(st.st_mode)) != nullptr) {
        return false;
    }
    // The path may have been replaced since the look: open without waiting (O_NONBLOCK
    // changes nothing for reading a regular file) and look at what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Read from errno before strerror, which may change it. EMFILE is the process's limit,
        // ENFILE the system's.
        outOfFiles_ = errno == EMFILE || errno == ENFILE;
        error_ = std::strerror(errno);
        return false;
    }
    if (::fstat(fd, &st) != 0) {
        // The reason is taken before close, which could overwrite errno.
        error_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if ((kind_ = KindOf(st.st_mode)) != nullptr) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // st was filled again by fstat, so this is the length of the file actually opened.
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

void PackageFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    size_ = 0;
    error_.clear();
    kind_ = nullptr;
    outOfFiles_ = false;
}

// One pread may return less than asked, so the loop goes on until length or the end of the file.
// With 10 bytes in the file, offset 8 and length 4, the rounds give 2 and then 0, and the result
// is 2.
int64_t PackageFile::ReadAt(uint64_t offset, void* out, size_t length) const {
    auto* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
        // A signal came before anything was read; done is unchanged, so the same range is asked
        // for again.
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
    CountPackageBytesRead(done);
    return static_cast<int64_t>(done);
}

// A read error gives -1, which equals no size. An empty out succeeds without touching the file.
bool PackageFile::ReadExactly(uint64_t offset, std::vector<uint8_t>& out) const {
    return ReadAt(offset, out.data(), out.size()) == static_cast<int64_t>(out.size());
}

}  // namespace qxv
