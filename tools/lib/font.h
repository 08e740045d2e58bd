// The sample game's console character set: 256 cells of 8 x 8 in a 16 x 16
// grid ("conchars"). Cells 32-126 are printable ASCII, drawn white with a dark
// shadow; 128 + c is the same glyph in the coloured (gold) half. The cells
// below 32 and 128-131 hold the engine's frame, cursor, bracket, small-digit
// and slider characters.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/palette.h"

// Cells the engine draws by number.
enum : int {
    GLYPH_CURSOR_OFF = 10,    // text cursor, alternating with GLYPH_CURSOR_ON
    GLYPH_CURSOR_ON = 11,
    GLYPH_ARROW = 12,         // menu arrow (also the local player's rank mark)
    GLYPH_ARROW_DIM = 13,     // its blink phase
    GLYPH_BRACKET_LEFT = 16,  // around the local player's frags
    GLYPH_BRACKET_RIGHT = 17,
    GLYPH_SMALL_DIGITS = 18,  // 18-27: the status bar's ammunition digits
    GLYPH_RULE_LEFT = 29,     // the console's separator line
    GLYPH_RULE = 30,
    GLYPH_RULE_RIGHT = 31,
    GLYPH_SLIDER_LEFT = 128,  // the options page's sliders
    GLYPH_SLIDER = 129,
    GLYPH_SLIDER_RIGHT = 130,
    GLYPH_SLIDER_KNOB = 131,
};

// Palette indices of the sample character set.
constexpr uint8_t GLYPH_INK = Shade(RAMP_GREY, 15);       // plain text: white
constexpr uint8_t GLYPH_ALT_INK = Shade(RAMP_YELLOW, 14);  // coloured text: gold
constexpr uint8_t GLYPH_SHADOW = Shade(RAMP_GREY, 1);     // near black; 0 is the cell background

// 128 x 128 raw indices, 16 x 16 cells of 8 x 8; the cell background is 0.
std::vector<uint8_t> SampleConchars();
// Whether the glyph of character c inks the pixel (x, y) of its cell (shadow excluded).
bool SampleGlyphPixel(int c, int x, int y);
// The index character c's cell holds at (x, y): ink, shadow or 0.
uint8_t SampleGlyphIndex(int c, int x, int y);
