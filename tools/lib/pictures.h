// Procedural pictures for the sample game and the drawing tests: the console
// character set and the 8-bit palette images of "gfx.wad" and "gfx/*.lmp".
// Everything is drawn here from flat shapes and the sample character set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/font.h"
#include "lib/palette.h"

struct Picture {
    std::string name;  // lump name, or path for a loose picture
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // palette indices, row by row; 255 is transparent

    Picture() = default;
    Picture(std::string n, int w, int h, uint8_t fill);
    uint8_t at(int x, int y) const;  // 255 outside
    void set(int x, int y, uint8_t colour);  // clipped
    void fill_rect(int x, int y, int w, int h, uint8_t colour);
    void frame(uint8_t colour);  // a one-pixel border
    // A panel lit from the top left: light and dark one-pixel edges around a face.
    void bevel(int x, int y, int w, int h, uint8_t light, uint8_t face, uint8_t dark);
    void disc(float cx, float cy, float r, uint8_t colour);
    void line(int x0, int y0, int x1, int y1, uint8_t colour);
    // Characters of the sample character set, each glyph pixel scale x scale.
    void text(int x, int y, const std::string &s, uint8_t colour, int scale = 1);
    // The same with a dark drop shadow, shaded down the glyph from the
    // brightest to a middle shade of the ramp.
    void shaded_text(int x, int y, const std::string &s, int ramp, int scale = 1);
    // Centred across the picture.
    void centred_text(int y, const std::string &s, int ramp, int scale = 1);
};

// A repeatable pseudo-random number for texture grain.
uint32_t PictureNoise(int x, int y, int seed);

// Width in pixels of a text at a scale.
inline int TextWidth(const std::string &s, int scale = 1) { return 8 * scale * int(s.size()); }

// The picture of that name in a list, or an empty one named "" when absent.
Picture FindPicture(const std::vector<Picture> &pictures, const std::string &name);

// Every picture lump the engine takes from "gfx.wad" besides "conchars".
std::vector<Picture> SampleWadPictures();
// Every loose picture the engine loads by path ("gfx/conback.lmp", ...).
std::vector<Picture> SampleLoosePictures();

// The help pages' text as their pictures show it: the title and the rows
// after wrapping, a leading '*' marking a row drawn in gold. A page has
// room for SAMPLE_HELP_ROWS rows; any further row is not drawn.
struct HelpPageText {
    std::string title;
    std::vector<std::string> rows;
};
constexpr int SAMPLE_HELP_ROWS = 16;
std::vector<HelpPageText> SampleHelpText();
