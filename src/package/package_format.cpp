/*
 * Converts the package header and the module records between their file bytes and structs. Parse
 * and Serialize of a type use the same offsets, so a field moved in one must move in the other.
 * Integers go through ReadLe32 and WriteLe32, which makes the result independent of the host's
 * byte order and struct padding. Values are carried over unjudged: sizes, CRC and offsets are not
 * checked here.
 */
#include "package/package_format.h"

#include <cstring>

#include "core/text.h"

namespace qxv {

// Each byte is widened to unsigned before its shift, as a high byte of 0x80 or more would not fit
// a signed int. The bytes 30 00 00 00 (hex) give 48. p needs no alignment.
uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

FW_PKG_HEAD FW_PKG_HEAD::Parse(const uint8_t* b) {
    FW_PKG_HEAD h;
    h.reserved = ReadLe32(b);
    // All 32 bytes are kept, even those after the NUL, so parsing and serializing again gives the
    // same bytes.
    std::memcpy(h.Product_Name, b + 4, sizeof h.Product_Name);
    h.FW_Size = ReadLe32(b + 36);
    h.FW_CRC = ReadLe32(b + 40);
    h.Comm_Baud = ReadLe32(b + 44);
    return h;
}

std::array<uint8_t, FW_PKG_HEAD::kSize> FW_PKG_HEAD::Serialize() const {
    std::array<uint8_t, kSize> b{};
    WriteLe32(b.data(), reserved);
    std::memcpy(b.data() + 4, Product_Name, sizeof Product_Name);
    WriteLe32(b.data() + 36, FW_Size);
    WriteLe32(b.data() + 40, FW_CRC);
    WriteLe32(b.data() + 44, Comm_Baud);
    return b;
}

std::string FW_PKG_HEAD::ProductNameBytes() const {
    return std::string(FieldText(Product_Name, sizeof Product_Name));
}

FW_MODULE_HEAD FW_MODULE_HEAD::Parse(const uint8_t* b) {
    FW_MODULE_HEAD h;
    h.reserved0 = ReadLe32(b);
    h.Head_Size = ReadLe32(b + 4);
    std::memcpy(h.Module_Name, b + 8, sizeof h.Module_Name);
    h.Load_Param = ReadLe32(b + 40);
    h.Module_Size = ReadLe32(b + 44);
    h.reserved48 = ReadLe32(b + 48);
    h.End_Offset = ReadLe32(b + 52);
    std::memcpy(h.reserved56, b + 56, sizeof h.reserved56);
    return h;
}

std::array<uint8_t, FW_MODULE_HEAD::kSize> FW_MODULE_HEAD::Serialize() const {
    // The fields fill the record without gaps: 4 + 4 + 32 + 4 + 4 + 4 + 4 + 24 = 80.
    std::array<uint8_t, kSize> b{};
    WriteLe32(b.data(), reserved0);
    WriteLe32(b.data() + 4, Head_Size);
    std::memcpy(b.data() + 8, Module_Name, sizeof Module_Name);
    WriteLe32(b.data() + 40, Load_Param);
    WriteLe32(b.data() + 44, Module_Size);
    WriteLe32(b.data() + 48, reserved48);
    WriteLe32(b.data() + 52, End_Offset);
    std::memcpy(b.data() + 56, reserved56, sizeof reserved56);
    return b;
}

std::string FW_MODULE_HEAD::ModuleNameBytes() const {
    return std::string(FieldText(Module_Name, sizeof Module_Name));
}

}  // namespace qxv
