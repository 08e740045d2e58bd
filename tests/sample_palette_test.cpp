// The sample palette and colour map as the engine's player colours read
// them: whatever row a player's colour comes from, and at every light level,
// the shirt and trouser shades of the sample figures keep their order of
// brightness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "lib/palette.h"
#include "lib/sample_game.h"
#include "platform/video.h"
#include "support/client_env.h"
#include "ui/menu.h"

namespace {

int Brightness(const std::vector<uint8_t> &palette, int index) {
    return 30 * palette[size_t(index) * 3] + 59 * palette[size_t(index) * 3 + 1] + 11 * palette[size_t(index) * 3 + 2];
}

// The figures' shirt shades (16-31) and trouser shades (96-111), darkest first.
constexpr int RANGE_STARTS[2] = {Shade(RAMP_BROWN, 0), Shade(RAMP_ORANGE, 0)};

// The first shade of a translated range that is not brighter than the one
// below it (strict), or that is darker (where a dark light level runs
// shades together), or "" when every shade is in order. A colour can put a
// shade on the transparent index, which never shows.
std::string FirstShadeOutOfOrder(const std::vector<uint8_t> &palette, const uint8_t *translation, bool strict) {
    for (int start : RANGE_STARTS)
        for (int shade = 1; shade < 16; shade++) {
            int lower = translation[start + shade - 1], upper = translation[start + shade];
            if (lower == TRANSPARENT_INDEX) continue;
            int below = Brightness(palette, lower), above = Brightness(palette, upper);
            if (above < below || (strict && above == below))
                return "shade " + std::to_string(shade) + " of the range from " + std::to_string(start) + " (index " +
                       std::to_string(upper) + " over " + std::to_string(lower) + ")";
        }
    return "";
}

// The first shade of a translated range that is brighter than in the
// translation of the light level before, or "".
std::string FirstShadeLighterThanBefore(const std::vector<uint8_t> &palette, const uint8_t *before, const uint8_t *now) {
    for (int start : RANGE_STARTS)
        for (int shade = 0; shade < 16; shade++) {
            int was = before[start + shade], is = now[start + shade];
            if (was != TRANSPARENT_INDEX && Brightness(palette, is) > Brightness(palette, was))
                return "shade " + std::to_string(shade) + " of the range from " + std::to_string(start) + " (index " +
                       std::to_string(is) + " after " + std::to_string(was) + ")";
        }
    return "";
}

// The set-up page's translation of its picture, which the skin's follows.
TEST(SamplePalette, EveryPlayerColourKeepsTheFiguresShading) {
    std::vector<uint8_t> palette = SamplePalette();
    for (int colour = 0; colour < 16; colour++) {
        byte table[256];
        M_BuildPlayerTranslation(colour * 16, colour * 16, table);
        EXPECT_EQ(FirstShadeOutOfOrder(palette, table, true), "") << "colour " << colour;
    }
}

// The client's translation takes every light level's shades through the
// colour map from the player's rows: at each level the shades keep their
// order, and from one level to the next none of them gets lighter.
TEST(SampleColourMap, EveryPlayerColourKeepsTheFiguresShadingAtEveryLightLevel) {
    ClientEnv_Init();
    ClientEnv_NewLevel(1);
    std::vector<uint8_t> palette = SamplePalette(), colour_map = SampleColormap();
    byte *saved = vid.colorMap;
    vid.colorMap = colour_map.data();
    for (int colour = 0; colour < 16; colour++) {
        cl.scoreboard[0].colors = colour * 16 + colour;
        CL_NewTranslation(0);
        const uint8_t(*levels)[256] = cl.scoreboard[0].translation;
        std::string wrong;
        for (int level = 0; level < 64 && wrong.empty(); level++) {
            wrong = FirstShadeOutOfOrder(palette, levels[level], false);
            if (wrong.empty() && level > 0) wrong = FirstShadeLighterThanBefore(palette, levels[level - 1], levels[level]);
            if (!wrong.empty()) wrong = "light level " + std::to_string(level) + ": " + wrong;
        }
        EXPECT_EQ(wrong, "") << "colour " << colour;
    }
    vid.colorMap = saved;
}

}  // namespace
