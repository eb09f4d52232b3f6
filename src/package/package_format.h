#pragma once
// The upgrade package file: a 48-byte FW_PKG_HEAD, then the body that its length
// and CRC-32 cover. A master-family body is a chain of 80-byte FW_MODULE_HEAD
// records, each followed by its data. Integers are little-endian; every field is
// read and written byte by byte, never by laying a struct over the bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qxv {

struct FW_PKG_HEAD {
    static constexpr size_t kSize = 48;
    uint32_t reserved = 0;       // offset 0, not interpreted
    char Product_Name[32] = {};  // offset 4, NUL-terminated narrow text
    uint32_t FW_Size = 0;        // offset 36: body length (file length - 48)
    uint32_t FW_CRC = 0;         // offset 40: CRC-32 of the body
    uint32_t Comm_Baud = 0;      // offset 44: 0 = the family's default

    static FW_PKG_HEAD Parse(const uint8_t* bytes);  // kSize bytes
    std::array<uint8_t, kSize> Serialize() const;
    // Product_Name up to its first NUL, never past its 32 bytes (raw, undecoded).
    std::string ProductNameBytes() const;
};

struct FW_MODULE_HEAD {
    static constexpr size_t kSize = 80;
    static constexpr uint32_t kHeadSize = 80;
    uint32_t reserved0 = 0;       // offset 0
    uint32_t Head_Size = 0;       // offset 4: must be 80 (except in the daemon's record)
    char Module_Name[32] = {};    // offset 8
    uint32_t Load_Param = 0;      // offset 40
    uint32_t Module_Size = 0;     // offset 44
    uint32_t reserved48 = 0;      // offset 48
    uint32_t End_Offset = 0;      // offset 52: file offset past this module's data; 0 = last
    uint8_t reserved56[24] = {};  // offset 56

    static FW_MODULE_HEAD Parse(const uint8_t* bytes);  // kSize bytes
    std::array<uint8_t, kSize> Serialize() const;
    std::string ModuleNameBytes() const;
};

// The daemon program's data starts right after the first module record.
inline constexpr uint32_t kDaemonDataOffset = FW_PKG_HEAD::kSize + FW_MODULE_HEAD::kSize;  // 128

uint32_t ReadLe32(const uint8_t* p);
void WriteLe32(uint8_t* p, uint32_t v);

}  // namespace qxv
