// The player's colours as a player sees them in both real programs on the
// sample game: the shirt colour paints the top of the figure and the pants
// colour the bottom, on the set-up page's picture and on the model in the
// level alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "lib/bytes.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/screenshot.h"

namespace {

// Colour 4's palette row is a pure red and colour 12's a yellow of nearly
// equal red and green; light scales the three channels alike and the
// gamma ramp lifts the weak ones a little, so a pixel keeps the look of its
// row.
enum Look { LOOK_OTHER, LOOK_RED, LOOK_YELLOW };

Look LookOf(std::array<int, 3> c) {
    int r = c[0], g = c[1], b = c[2];
    if (r < 24) return LOOK_OTHER;
    if (g * 5 < r && b * 5 < r) return LOOK_RED;
    if (g * 10 >= r * 8 && b * 2 < r) return LOOK_YELLOW;
    return LOOK_OTHER;
}

// Where the shirt and the pants colour show in an area. Between the two
// shots only the colours changed, shirt 4 with pants 12 and then the other
// way round; a pixel that turns from red to yellow shows the shirt, one
// that turns from yellow to red the pants. Whatever else moved or is red or
// yellow anyway does not take part.
struct ColourSplit {
    int shirt = 0, pants = 0;
    int shirt_bottom = -1, pants_top = 1 << 30;  // rows counted from the top
};

ColourSplit SplitColours(const Shot &red_shirt, const Shot &yellow_shirt, int x0, int y0, int x1, int y1) {
    ColourSplit s;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            Look first = LookOf(red_shirt.At(x, y)), second = LookOf(yellow_shirt.At(x, y));
            if (first == LOOK_RED && second == LOOK_YELLOW) {
                s.shirt++;
                s.shirt_bottom = std::max(s.shirt_bottom, y);
            } else if (first == LOOK_YELLOW && second == LOOK_RED) {
                s.pants++;
                s.pants_top = std::min(s.pants_top, y);
            }
        }
    return s;
}

void ExpectShirtAbovePants(const ColourSplit &s, int least) {
    EXPECT_GE(s.shirt, least) << "pixels in the shirt colour";
    EXPECT_GE(s.pants, least) << "pixels in the pants colour";
    EXPECT_LT(s.shirt_bottom, s.pants_top) << "the shirt colour must lie wholly above the pants colour";
}

class PlayerColours : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    }
    ScratchDir scratch;
};

// "color 4 12" and "color 12 4" on the set-up page and then in the level,
// seen from behind by the chase camera.
TEST_P(PlayerColours, TheShirtIsTheTopAndThePantsTheBottomOnThePageAndInTheLevel) {
    std::string script = "scr_conspeed 0.001\n";
    for (const char *colours : {"4 12", "12 4"})
        script += "color " + std::string(colours) + "\nmenu_setup\n" + WaitLines(4) + "screenshot\n";
    script += "map start\n" + WaitLines(20) + "chase_active 1\n";
    for (const char *colours : {"4 12", "12 4"})
        script += "color " + std::string(colours) + "\n" + WaitLines(10) + "screenshot\n";
    script += "toggleconsole\nquit\n";
    WriteFileBytes(scratch.sub("game/vk1/autoexec.cfg"), std::vector<uint8_t>(script.begin(), script.end()));
    EngineOptions options;
    options.program = GetParam();
    options.env = {{"SDL_VIDEODRIVER", "x11"}};
    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game"), "-winsize", "320", "240"}, options);
    ASSERT_FALSE(r.timed_out) << r.out;
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    Shot shots[4];
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(ReadShot(scratch.writable() + "/korva0" + std::to_string(i) + ".tga", &shots[i])) << r.out;
    {
        SCOPED_TRACE("the set-up page's picture, 48 x 56 at (172, 72)");
        ExpectShirtAbovePants(SplitColours(shots[0], shots[1], 172, 72, 220, 128), 200);
    }
    {
        SCOPED_TRACE("the model in the level");
        ExpectShirtAbovePants(SplitColours(shots[2], shots[3], 0, 0, 320, 240), 200);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, PlayerColours, testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.index == 0 ? "gles2" : "gles1");
                         });

}  // namespace
