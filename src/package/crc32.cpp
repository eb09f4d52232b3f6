#include "package/crc32.h"

#include <libdeflate.h>

namespace qxv {

// libdeflate's CRC-32 uses carry-less multiplication where the CPU has it.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
    return libdeflate_crc32(crc, data, size);
}

}  // namespace qxv
