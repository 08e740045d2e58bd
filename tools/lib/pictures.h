// Procedural pictures for the sample game and the drawing tests: the console
// character set and the 8-bit palette images of "gfx.wad" and "gfx/*.lmp",
// made of flat shapes and text-like glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    std::string name;  // lump name, or path for a loose picture
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // palette indices, row by row; 255 is transparent

    Picture() = default;
    Picture(std::string n, int w, int h, uint8_t fill);
    void fill_rect(int x, int y, int w, int h, uint8_t colour);
    void frame(uint8_t colour);  // a one-pixel border
    // Characters from the sample character set, each 8 x 8, pixels in colour.
    void text(int x, int y, const std::string &s, uint8_t colour);
};

// 128 x 128 raw indices, 16 x 16 cells of 8 x 8; the cell background is 0.
std::vector<uint8_t> SampleConchars();
// Whether the sample glyph of character c sets the pixel (x, y) of its cell.
bool SampleGlyphPixel(int c, int x, int y);

// Every picture lump the engine takes from "gfx.wad" besides "conchars".
std::vector<Picture> SampleWadPictures();
// Every loose picture the engine loads by path ("gfx/conback.lmp", ...).
std::vector<Picture> SampleLoosePictures();
