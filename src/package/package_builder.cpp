/*
 * Builds packages in memory: a header, then a body that is either one plain image or a daemon
 * program followed by a chain of module records with their data. Both builders reserve the full
 * size first, append the parts in file order and seal last, since the length and CRC-32 written
 * into the header cover the whole body. A name too long for its field throws
 * std::invalid_argument.
 */
#include "package/package_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "package/crc32.h"
#include "package/package_format.h"

namespace qxv {

namespace {

// A name may fill at most N - 1 bytes, so at least one zero byte follows it.
template <size_t N>
void CopyName(char (&field)[N], const std::string& name, const char* what) {
    if (name.size() >= N) {
        throw std::invalid_argument(std::string(what) + " \"" + name + "\" is longer than " +
                                    std::to_string(N - 1) + " bytes");
    }
    std::memset(field, 0, N);
    std::memcpy(field, name.data(), name.size());
}

// The header with room reserved for a body of bodySize bytes.
std::vector<uint8_t> StartPackage(const std::string& productName, uint32_t commBaud,
                                  size_t bodySize) {
    FW_PKG_HEAD head;
    CopyName(head.Product_Name, productName, "product name");
    head.Comm_Baud = commBaud;
    const auto bytes = head.Serialize();
    std::vector<uint8_t> out;
    out.reserve(bytes.size() + bodySize);
    out.assign(bytes.begin(), bytes.end());
    return out;
}

void Append(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
    out.insert(out.end(), p, p + n);
}

}  // namespace

// Works in place and can be repeated after the body changes, as the CRC leaves the header out. A
// bare 48-byte header gets length 0 and CRC 0.
void SealPackage(std::vector<uint8_t>& package) {
    if (package.size() < FW_PKG_HEAD::kSize) {
        throw std::invalid_argument("a package needs its 48-byte header");
    }
    const size_t body = package.size() - FW_PKG_HEAD::kSize;
    WriteLe32(package.data() + 36, static_cast<uint32_t>(body));
    WriteLe32(package.data() + 40, Crc32(package.data() + FW_PKG_HEAD::kSize, body));
}

std::vector<uint8_t> BuildSlavePackage(const std::string& productName, uint32_t commBaud,
                                       const std::vector<uint8_t>& image) {
    std::vector<uint8_t> out = StartPackage(productName, commBaud, image.size());
    Append(out, image.data(), image.size());
    SealPackage(out);
    return out;
}

std::vector<uint8_t> BuildMasterPackage(const std::string& productName, uint32_t commBaud,
                                        const std::vector<uint8_t>& daemon,
                                        const std::vector<ModuleSpec>& modules) {
    // The chain ends at a module record whose End_Offset is 0; the daemon's record cannot serve as
    // that end.
    if (modules.empty()) {
        throw std::invalid_argument("a master-family package needs at least one module");
    }
    size_t bodySize = FW_MODULE_HEAD::kSize + daemon.size();
    for (const ModuleSpec& m : modules) {
        bodySize += FW_MODULE_HEAD::kSize + m.data.size();
    }
    std::vector<uint8_t> out = StartPackage(productName, commBaud, bodySize);

    FW_MODULE_HEAD daemonHead;
    daemonHead.Head_Size = FW_MODULE_HEAD::kHeadSize;
    CopyName(daemonHead.Module_Name, "daemon", "module name");
    daemonHead.Module_Size = static_cast<uint32_t>(daemon.size());
    // ModuleChain takes the daemon's length from this offset and looks for the first module record
    // there.
    daemonHead.End_Offset = static_cast<uint32_t>(kDaemonDataOffset + daemon.size());
    auto bytes = daemonHead.Serialize();
    Append(out, bytes.data(), bytes.size());
    Append(out, daemon.data(), daemon.size());

    for (size_t i = 0; i < modules.size(); ++i) {
        const ModuleSpec& m = modules[i];
        FW_MODULE_HEAD head;
        head.Head_Size = FW_MODULE_HEAD::kHeadSize;
        CopyName(head.Module_Name, m.name, "module name");
        head.Load_Param = m.loadParam;
        head.Module_Size = static_cast<uint32_t>(m.data.size());
        const bool last = i + 1 == modules.size();
        // out.size() is still where this record starts, so the sum is the file offset just past
        // its data, where the next record begins. The last module has 0 here, and its length is
        // read from Module_Size.
        head.End_Offset =
            last ? 0 : static_cast<uint32_t>(out.size() + FW_MODULE_HEAD::kSize + m.data.size());
        bytes = head.Serialize();
        Append(out, bytes.data(), bytes.size());
        Append(out, m.data.data(), m.data.size());
    }
    SealPackage(out);
    return out;
}

}  // namespace qxv
