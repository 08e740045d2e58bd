// How the sample palette is laid out: 16 ramps of 16 shades, one ramp to a
// palette row, shade 0 the darkest and 15 the brightest. Rows 0-7 hold their
// shades from the darkest up and rows 8-15 from the brightest down, the order
// the engine assumes when it copies a player colour from one of those rows
// backwards into the shirt or pants range. So a colour is picked by ramp and
// shade through Shade(), and an index is taken apart with RampOf() and
// ShadeOf(), never by row * 16 + shade.
#pragma once

#include <cstdint>

// The sample palette's ramps by what they look like; a ramp's number is its row.
enum SampleRamp : int {
    RAMP_GREY = 0,
    RAMP_BROWN = 1,
    RAMP_SLATE = 2,
    RAMP_OLIVE = 3,
    RAMP_RED = 4,
    RAMP_MUSTARD = 5,
    RAMP_ORANGE = 6,
    RAMP_PEACH = 7,
    RAMP_MAUVE = 8,
    RAMP_PINK = 9,
    RAMP_SKIN = 10,
    RAMP_SAGE = 11,
    RAMP_YELLOW = 12,
    RAMP_BLUE = 13,
    RAMP_FIRE = 14,
    RAMP_RUST = 15,
};

// Whether a ramp's row runs from its brightest shade down to its darkest.
constexpr bool RampRunsDown(int ramp) { return ramp >= 8; }

// The palette index of a shade of a ramp; shades outside 0-15 take the nearest end.
constexpr uint8_t Shade(int ramp, int shade) {
    int s = shade < 0 ? 0 : shade > 15 ? 15 : shade;
    return uint8_t(ramp * 16 + (RampRunsDown(ramp) ? 15 - s : s));
}

// The ramp and the shade of a palette index, so that Shade(RampOf(i), ShadeOf(i)) is i.
constexpr int RampOf(uint8_t index) { return index >> 4; }
constexpr int ShadeOf(uint8_t index) { return RampRunsDown(RampOf(index)) ? 15 - (index & 15) : index & 15; }

// The transparent index of pictures, sprites and skins: the place of the
// darkest rust, which therefore never shows.
constexpr uint8_t TRANSPARENT_INDEX = 255;
