#pragma once
// Opening an upgrade package for reading. What is not a regular file is refused before
// anything is read: a FIFO with no writer would block a plain open or read for ever,
// and a directory or a device holds no package.

#include <cstdio>
#include <memory>
#include <string>

namespace qxv {

struct PackageFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using PackageFilePtr = std::unique_ptr<std::FILE, PackageFileCloser>;

// What a path names when it is not a regular file, in the two languages the tool speaks.
struct FileKind {
    const char* chinese;  // "命名管道"
    const char* english;  // "a FIFO (named pipe)"
};

struct PackageFile {
    PackageFilePtr file;             // open for binary reading; null when refused
    std::string error;               // the system's reason when the path cannot be opened
    const FileKind* kind = nullptr;  // set when the path is not a regular file
};

// Looks at the path first and opens only a regular file, without waiting (no writer of
// a FIFO, no carrier of a device can hold it), then checks again what was opened.
PackageFile OpenPackageFile(const std::string& path);

}  // namespace qxv
