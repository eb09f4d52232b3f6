#pragma once
// What an XMODEM-1K sender must put on the wire, built here from the rules alone
// (bit-by-bit CRC, no code shared with the sender).

#include <cstdint>
#include <vector>

namespace qxv::test {

inline uint16_t ReferenceCrc(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = ((data[i] >> bit) & 1) != 0;
            const bool top = (crc & 0x8000) != 0;
            crc = static_cast<uint16_t>(crc << 1);
            if (in != top) {
                crc ^= 0x1021;
            }
        }
    }
    return crc;
}

// Blocks an image of `size` bytes takes: the last holds 0x1A, so a whole multiple of
// 1024 (zero too) needs one more.
inline int BlocksFor(size_t size) {
    return static_cast<int>(size / 1024) + 1;
}

// The image as a receiver stores it: image, 0x1A, zeros up to the last block's end.
inline std::vector<uint8_t> Filled(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> out(image);
    out.push_back(0x1A);
    out.resize(static_cast<size_t>(BlocksFor(image.size())) * 1024, 0);
    return out;
}

// The frame of block `index` (1-based, counted over the whole image).
inline std::vector<uint8_t> ReferenceFrame(const std::vector<uint8_t>& image, int index, bool crc) {
    const uint8_t number = static_cast<uint8_t>(index);
    std::vector<uint8_t> frame = {0x02, number, static_cast<uint8_t>(0xFF - number)};
    const std::vector<uint8_t> filled = Filled(image);
    const auto begin = filled.begin() + static_cast<long>(index - 1) * 1024;
    frame.insert(frame.end(), begin, begin + 1024);
    if (crc) {
        const uint16_t c = ReferenceCrc(frame.data() + 3, 1024);
        frame.push_back(static_cast<uint8_t>(c >> 8));
        frame.push_back(static_cast<uint8_t>(c));
    } else {
        unsigned sum = 0;
        for (int i = 0; i < 1024; ++i) {
            sum += frame[3 + i];
        }
        frame.push_back(static_cast<uint8_t>(sum));
    }
    return frame;
}

// Frames in the given order of block indices, then the tail bytes.
inline std::vector<uint8_t> ReferenceWire(const std::vector<uint8_t>& image, bool crc,
                                          const std::vector<int>& order,
                                          const std::vector<uint8_t>& tail) {
    std::vector<uint8_t> wire;
    for (int index : order) {
        const std::vector<uint8_t> frame = ReferenceFrame(image, index, crc);
        wire.insert(wire.end(), frame.begin(), frame.end());
    }
    wire.insert(wire.end(), tail.begin(), tail.end());
    return wire;
}

inline std::vector<uint8_t> TestImage(size_t size, uint32_t seed = 1) {
    std::vector<uint8_t> image(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return image;
}

}  // namespace qxv::test
