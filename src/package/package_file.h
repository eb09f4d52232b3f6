#pragma once
// An upgrade package opened for reading. The path is used as given (UTF-8 bytes, never
// re-encoded through the locale), so a path that validated also opens for the engines.
// Only a regular file is taken: a FIFO, a directory or a device is refused at once,
// without ever blocking on it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qxv {

class PackageFile {
  public:
    PackageFile() = default;
    ~PackageFile();
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    // False when the file cannot be opened or is not a regular file; *error says why
    // ("No such file or directory", "a directory, not a file", ...).
    bool Open(const std::string& path, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The file's length when it was opened.
    uint64_t Size() const { return size_; }

    // Reads up to length bytes at offset; the count read (short only at the end of the
    // file), -1 on a read error.
    int64_t ReadAt(uint64_t offset, void* out, size_t length) const;
    // Exactly out.size() bytes at offset; false when the file ends first or fails.
    bool ReadExactly(uint64_t offset, std::vector<uint8_t>& out) const;

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

}  // namespace qxv
