// The screenshots the real program writes ("korva%02i.tga", 24-bit
// uncompressed), read back for tests that look at what it drew.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;  // bottom row first, as the file stores it
    // Areas count x from the left and y from the top, x1 and y1 excluded.
    int Distinct(int x0, int y0, int x1, int y1) const;
    // The share of the area's pixels that have its most common colour.
    double Commonest(int x0, int y0, int x1, int y1) const;
    // That colour's red, green and blue.
    std::array<int, 3> CommonestColour(int x0, int y0, int x1, int y1) const;
    // How many of the area's pixels have the colour (red, green, blue).
    int CountOf(std::array<int, 3> colour, int x0, int y0, int x1, int y1) const;
    // The red, green and blue of one pixel, y counted from the top.
    std::array<int, 3> At(int x, int y) const;
};

// False when the file is missing or not such an image.
bool ReadShot(const std::string &path, Shot *shot);
