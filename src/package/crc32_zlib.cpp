#include <zlib.h>

#include <algorithm>

#include "package/crc32.h"

namespace qxv {

// zlib's CRC-32, where libdeflate is not available for the target (the Windows build).
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
    const auto* bytes = static_cast<const Bytef*>(data);
    uLong value = crc;
    while (size > 0) {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        value = crc32(value, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace qxv
