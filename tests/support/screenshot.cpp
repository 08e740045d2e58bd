/*
 * Loads an uncompressed 24-bit TGA and answers questions about the colours in it. The area queries
 * count through Histogram, whose keys pack a pixel as 0xRRGGBB, while PixelBytes hides the
 * bottom-up row order. Coordinates are not checked, so callers keep them inside the image.
 */
#include "support/screenshot.h"

#include <map>
#include <set>

#include "lib/bytes.h"

namespace {

// Row 0 on screen is the last one stored: in a 240-high shot, y 0 reads stored row 239.
const uint8_t *PixelBytes(const Shot &s, int x, int y) { return &s.bgr[size_t((s.height - 1 - y) * s.width + x) * 3]; }

// Every colour of the area with its count, as 0xRRGGBB.
std::map<uint32_t, int> Histogram(const Shot &s, int x0, int y0, int x1, int y1) {
    std::map<uint32_t, int> count;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t *p = PixelBytes(s, x, y);
            count[uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16]++;
        }
    return count;
}

// On a tie the lowest colour value wins, because the map is ordered and only a larger count
// replaces best.
std::pair<uint32_t, int> Most(const std::map<uint32_t, int> &count) {
    std::pair<uint32_t, int> best{0, 0};
    for (const auto &c : count)
        if (c.second > best.second) best = c;
    return best;
}

}  // namespace

int Shot::Distinct(int x0, int y0, int x1, int y1) const { return int(Histogram(*this, x0, y0, x1, y1).size()); }

// 60 of 100 pixels in one colour give 0.6. The area must not be empty, as its size is the divisor.
double Shot::Commonest(int x0, int y0, int x1, int y1) const {
    return double(Most(Histogram(*this, x0, y0, x1, y1)).second) / double((x1 - x0) * (y1 - y0));
}

std::array<int, 3> Shot::CommonestColour(int x0, int y0, int x1, int y1) const {
    uint32_t c = Most(Histogram(*this, x0, y0, x1, y1)).first;
    return {int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)};
}

int Shot::CountOf(std::array<int, 3> colour, int x0, int y0, int x1, int y1) const {
    uint32_t key = uint32_t(colour[2]) | uint32_t(colour[1]) << 8 | uint32_t(colour[0]) << 16;
    std::map<uint32_t, int> count = Histogram(*this, x0, y0, x1, y1);
    auto found = count.find(key);
    return found == count.end() ? 0 : found->second;
}

std::array<int, 3> Shot::At(int x, int y) const {
    const uint8_t *p = PixelBytes(*this, x, y);
    return {p[2], p[1], p[0]};
}

bool ReadShot(const std::string &path, Shot *shot) {
    std::vector<uint8_t> d = ReadFileBytes(path);
    // 18 bytes is the TGA header; type 2 is uncompressed true colour, and byte 16 holds the bits
    // per pixel.
    if (d.size() < 18 || d[2] != 2 || d[16] != 24) return false;
    // Sizes are little-endian 16-bit words: bytes 64 and 1 make 320.
    shot->width = d[12] | d[13] << 8;
    shot->height = d[14] | d[15] << 8;
    size_t need = size_t(shot->width) * size_t(shot->height) * 3;
    if (d.size() < 18 + need) return false;
    shot->bgr.assign(d.begin() + 18, d.begin() + 18 + long(need));
    return true;
}
