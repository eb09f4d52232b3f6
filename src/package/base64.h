#pragma once
// Standard base64 (the alphabet with '+' and '/', '=' padding), as signature and key
// files carry their binary fields.

#include <cstdint>
#include <string_view>
#include <vector>

namespace qxv {

// Decodes text strictly: false for a character outside the alphabet, a length that is
// not a multiple of four, misplaced padding, or padding bits that are not zero. Every
// binary value thus has exactly one accepted text.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>* out);

}  // namespace qxv
