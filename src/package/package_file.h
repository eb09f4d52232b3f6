#pragma once
// An upgrade package opened for reading. The path is used as given (UTF-8 bytes, never
// re-encoded through the locale), so a path that validated also opens for the engines.
// Only a regular file is taken: what is not one is refused before anything is read, and
// never opened in a way that could block (a FIFO with no writer would wait for ever; a
// directory or a device holds no package).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "package/package_source.h"

namespace qxv {

// What a path names when it is not a regular file, in the two languages the tool speaks.
struct FileKind {
    const char* chinese;  // "命名管道"
    const char* english;  // "a FIFO (named pipe)"
};

class PackageFile final : public PackageSource {
  public:
    PackageFile() = default;
    ~PackageFile() override;
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    // False when the path cannot be opened (Error() has the system's reason) or is not
    // a regular file (Kind() says what it is).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }
    const FileKind* Kind() const { return kind_; }
    // The last Open failed because the process or the system has too many files open.
    bool OutOfFiles() const { return outOfFiles_; }
    // The file's length when it was opened.
    uint64_t Size() const override { return size_; }

    // Reads up to length bytes at offset; the count read (short only at the end of the
    // file), -1 on a read error.
    int64_t ReadAt(uint64_t offset, void* out, size_t length) const override;
    // Exactly out.size() bytes at offset; false when the file ends first or fails.
    bool ReadExactly(uint64_t offset, std::vector<uint8_t>& out) const;

  private:
    intptr_t fd_ = -1;  // the open file: a descriptor, or a Windows handle's value
    uint64_t size_ = 0;
    std::string error_;
    const FileKind* kind_ = nullptr;
    bool outOfFiles_ = false;
};

// Every byte that PackageFile reads in this process: how often a package was read, for
// the tests and benchmarks that show it is read once.
uint64_t PackageBytesRead();
void CountPackageBytesRead(uint64_t bytes);

}  // namespace qxv
