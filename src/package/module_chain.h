#pragma once
// The module chain of a master-family package, as the master engine sends it: the
// daemon program right after the first record (only that record's End_Offset counts),
// then module records, each followed by its data, until a record whose End_Offset is 0.

#include <cstdint>
#include <string>

#include "package/package_format.h"

namespace qxv {

class PackageSource;

struct ChainEntry {
    FW_MODULE_HEAD head;      // for the daemon program: its record as read
    uint64_t dataOffset = 0;  // where the data starts in the file
    uint64_t length = 0;      // bytes of data to send
    bool last = false;        // End_Offset 0: nothing follows
};

class ModuleChain {
  public:
    // Reads file (an open package file or one in memory), which must outlive the chain.
    explicit ModuleChain(const PackageSource& file) : file_(file) {}

    // The daemon program's entry; false (and Error()) when its record is missing or
    // its data would leave the file.
    bool Daemon(ChainEntry& out);
    // The next module's entry after the daemon program or the previous module; false
    // (and Error()) when the record is missing, its Head_Size is not 80 or its data
    // would leave the file. Call only after Daemon, and not past the last entry.
    bool Next(ChainEntry& out);

    // Why the last call failed, in English.
    const std::string& Error() const { return error_; }

  private:
    bool ReadRecord(uint64_t offset, FW_MODULE_HEAD& head);
    bool Refuse(std::string why);

    const PackageSource& file_;
    uint64_t position_ = 0;  // offset of the next module record
    std::string error_;
};

}  // namespace qxv
