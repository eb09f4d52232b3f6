#include "package/base64.h"

namespace qxv {

namespace {

// The value of an alphabet character, -1 for any other byte.
int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace

bool DecodeBase64(std::string_view text, std::vector<uint8_t>* out) {
    out->clear();
    if (text.size() % 4 != 0) {
        return false;
    }
    out->reserve(text.size() / 4 * 3);
    for (size_t group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        // Padding only at the end of the last group: "xx==" or "xxx=".
        size_t padding = 0;
        if (last && text[group + 3] == '=') {
            padding = text[group + 2] == '=' ? 2 : 1;
        }
        uint32_t bits = 0;
        for (size_t i = 0; i < 4; ++i) {
            int value = 0;
            if (i < 4 - padding) {
                value = Sextet(text[group + i]);
                if (value < 0) {
                    return false;
                }
            }
            bits = (bits << 6) | static_cast<uint32_t>(value);
        }
        // The bits that padding leaves over must be zero (else two texts decode alike).
        if ((padding == 1 && (bits & 0xFF) != 0) || (padding == 2 && (bits & 0xFFFF) != 0)) {
            return false;
        }
        out->push_back(static_cast<uint8_t>(bits >> 16));
        if (padding < 2) {
            out->push_back(static_cast<uint8_t>(bits >> 8));
        }
        if (padding < 1) {
            out->push_back(static_cast<uint8_t>(bits));
        }
    }
    return true;
}

}  // namespace qxv
