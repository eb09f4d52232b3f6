#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "package/package_file.h"

namespace qxv {

namespace {

const FileKind kDirectory{"目录", "a directory"};
const FileKind kFifo{"命名管道", "a FIFO (named pipe)"};
const FileKind kCharDevice{"字符设备", "a character device"};
const FileKind kBlockDevice{"块设备", "a block device"};
const FileKind kSocket{"套接字", "a socket"};
const FileKind kOther{"特殊文件", "a special file"};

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

PackageFile OpenPackageFile(const std::string& path) {
    PackageFile result;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    if ((result.kind = KindOf(st.st_mode)) != nullptr) {
        return result;
    }
    // The path may have been replaced since the look: open without waiting and look at
    // what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    if (::fstat(fd, &st) != 0) {
        result.error = std::strerror(errno);
        ::close(fd);
        return result;
    }
    if ((result.kind = KindOf(st.st_mode)) != nullptr) {
        ::close(fd);
        return result;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    result.file.reset(::fdopen(fd, "rb"));
    if (!result.file) {
        result.error = std::strerror(errno);
        ::close(fd);
    }
    return result;
}

}  // namespace qxv
