#pragma once
// Builds package files in the format that validation and the engines read.

#include <cstdint>
#include <string>
#include <vector>

namespace qxv {

struct ModuleSpec {
    std::string name;  // at most 31 bytes
    uint32_t loadParam = 0;
    std::vector<uint8_t> data;
};

// Header + one image (slave family).
std::vector<uint8_t> BuildSlavePackage(const std::string& productName, uint32_t commBaud,
                                       const std::vector<uint8_t>& image);

// Header + daemon record and data at 128 + each module's record and data, each
// End_Offset pointing past its data, the last one 0. Needs at least one module.
std::vector<uint8_t> BuildMasterPackage(const std::string& productName, uint32_t commBaud,
                                        const std::vector<uint8_t>& daemon,
                                        const std::vector<ModuleSpec>& modules);

// Rewrites FW_Size and FW_CRC of a package in memory from its body.
void SealPackage(std::vector<uint8_t>& package);

}  // namespace qxv
