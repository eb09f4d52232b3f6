// The module chain of a master-family package in memory, walked as the master engine
// walks it: the daemon program, then each module until the last. Every entry handed out
// must lie inside the package and be readable whole, and the walk must end.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "package/memory_package.h"
#include "package/module_chain.h"
#include "package/package_format.h"

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void CheckEntry(const qxv::MemoryPackage& package, const qxv::ChainEntry& entry,
                uint64_t notBefore) {
    if (entry.dataOffset < notBefore || entry.dataOffset > package.Size() ||
        entry.length > package.Size() - entry.dataOffset) {
        Broken("an entry reaches outside the package or back into what was read");
    }
    // The engine reads each entry whole before sending it.
    std::vector<uint8_t> data(static_cast<size_t>(entry.length));
    if (package.ReadAt(entry.dataOffset, data.data(), data.size()) !=
        static_cast<int64_t>(data.size())) {
        Broken("an entry cannot be read whole");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qxv;
    const MemoryPackage package(std::span(data, size));
    ModuleChain chain(package);
    ChainEntry entry;
    if (!chain.Daemon(entry)) {
        return 0;
    }
    CheckEntry(package, entry, kDaemonDataOffset);
    uint64_t end = entry.dataOffset + entry.length;
    // Every module record takes 80 bytes: a longer walk would be going in circles.
    for (size_t modules = 0; !entry.last; ++modules) {
        if (modules > size / FW_MODULE_HEAD::kSize) {
            Broken("the walk does not end");
        }
        if (!chain.Next(entry)) {
            if (chain.Error().empty()) {
                Broken("a refused record without a reason");
            }
            return 0;
        }
        CheckEntry(package, entry, end + FW_MODULE_HEAD::kSize);
        end = entry.dataOffset + entry.length;
    }
    return 0;
}
