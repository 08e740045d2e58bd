// The player's colours as a player sees them in both real programs on the
// sample game: the shirt colour paints the top of the figure and the pants
// colour the bottom, on the set-up page's picture and on the model in the
// level alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/bytes.h"
#include "lib/sample_game.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/screenshot.h"

namespace {

// Colour 4's palette row is a pure red, colour 12's a yellow of nearly
// equal red and green and colour 6's an orange between them; light scales
// the three channels alike and the gamma ramp lifts the weak ones a little,
// so a pixel keeps the look of its row.
enum Look { LOOK_OTHER, LOOK_RED, LOOK_YELLOW, LOOK_ORANGE };

Look LookOf(std::array<int, 3> c) {
    int r = c[0], g = c[1], b = c[2];
    if (r < 24) return LOOK_OTHER;
    if (g * 5 < r && b * 5 < r) return LOOK_RED;
    if (g * 10 >= r * 8 && b * 2 < r) return LOOK_YELLOW;
    if (g * 10 >= r * 3 && b * 5 < r) return LOOK_ORANGE;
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
    // After the settings, a shot of the set-up page for each of the page's
    // colours, then one of the level for each of the level's, with the player
    // seen from behind by the chase camera.
    void Shoot(const std::string &settings, const std::vector<const char *> &page,
               const std::vector<const char *> &level, std::vector<Shot> *shots) {
        std::string script = "scr_conspeed 0.001\n" + settings;
        for (const char *colours : page)
            script += "color " + std::string(colours) + "\nmenu_setup\n" + WaitLines(4) + "screenshot\n";
        script += "map start\n" + WaitLines(20) + "chase_active 1\n";
        for (const char *colours : level)
            script += "color " + std::string(colours) + "\n" + WaitLines(10) + "screenshot\n";
        script += "toggleconsole\nquit\n";
        WriteFileBytes(scratch.sub("game/vk1/autoexec.cfg"), std::vector<uint8_t>(script.begin(), script.end()));
        EngineOptions options;
        options.program = GetParam();
        options.env = {{"SDL_VIDEODRIVER", "x11"}};
        EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game"), "-winsize", "320", "240"}, options);
        ASSERT_FALSE(r.timed_out) << r.out;
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        shots->resize(page.size() + level.size());
        for (size_t i = 0; i < shots->size(); i++)
            ASSERT_TRUE(ReadShot(scratch.writable() + "/korva0" + std::to_string(i) + ".tga", &(*shots)[i])) << r.out;
    }
    ScratchDir scratch;
};

// "color 4 12" and "color 12 4" on the set-up page and then in the level,
// seen from behind by the chase camera.
TEST_P(PlayerColours, TheShirtIsTheTopAndThePantsTheBottomOnThePageAndInTheLevel) {
    std::vector<Shot> shots;
    ASSERT_NO_FATAL_FAILURE(Shoot("", {"4 12", "12 4"}, {"4 12", "12 4"}, &shots));
    {
        SCOPED_TRACE("the set-up page's picture, 48 x 56 at (172, 72)");
        ExpectShirtAbovePants(SplitColours(shots[0], shots[1], 172, 72, 220, 128), 200);
    }
    {
        SCOPED_TRACE("the model in the level");
        ExpectShirtAbovePants(SplitColours(shots[2], shots[3], 0, 0, 320, 240), 200);
    }
}

// Brightness as the eye weighs the channels.
int Luminance(std::array<int, 3> c) { return 30 * c[0] + 59 * c[1] + 11 * c[2]; }

bool Unchanged(std::array<int, 3> a, std::array<int, 3> b) {
    return std::abs(a[0] - b[0]) <= 8 && std::abs(a[1] - b[1]) <= 8 && std::abs(a[2] - b[2]) <= 8;
}

// How many times brighter each pixel of a range shows in one pair of
// colours than in another, sorted.
struct Brightening {
    std::vector<double> shirt, pants;
};

// The shirt pixels are those red in the shot of colours 4 and 6 and the
// pants pixels those orange there, where the other pair of colours shows
// something else. Filtering mixes what lies beside the figure into its
// edge, so a pixel next to one that keeps its colour is left out; so is,
// with a repeat of the first shot, anything that moved between the shots
// (a lamp's flame).
Brightening Brighten(const Shot &four_six, const Shot &other, const Shot *repeat, int x0, int y0, int x1, int y1) {
    auto recoloured = [&](int x, int y) {
        std::array<int, 3> from = four_six.At(x, y);
        return !Unchanged(from, other.At(x, y)) && (!repeat || Unchanged(from, repeat->At(x, y)));
    };
    Brightening b;
    for (int y = y0 + 1; y < y1 - 1; y++)
        for (int x = x0 + 1; x < x1 - 1; x++) {
            if (!recoloured(x, y) || !recoloured(x - 1, y) || !recoloured(x + 1, y) || !recoloured(x, y - 1) ||
                !recoloured(x, y + 1))
                continue;
            Look look = LookOf(four_six.At(x, y));
            double times = double(Luminance(other.At(x, y))) / double(Luminance(four_six.At(x, y)));
            if (look == LOOK_RED) b.shirt.push_back(times);
            if (look == LOOK_ORANGE) b.pants.push_back(times);
        }
    std::sort(b.shirt.begin(), b.shirt.end());
    std::sort(b.pants.begin(), b.pants.end());
    return b;
}

// How many times brighter the palette row of one colour is than that of
// another, compared by their brightest entries whichever way each row runs.
double RowBrightening(const std::vector<uint8_t> &palette, int from, int to) {
    auto brightest = [&](int row) {
        int most = 0;
        for (int i = row * 16; i < row * 16 + 16; i++)
            most = std::max(most, Luminance({palette[size_t(i) * 3], palette[size_t(i) * 3 + 1], palette[size_t(i) * 3 + 2]}));
        return double(most);
    };
    return brightest(to) / brightest(from);
}

// A shade of one row is as many times brighter than the same shade of
// another as the rows' brightest colours are, and light and shade scale
// every colour alike, so a figure shaded the right way round shows each
// pixel of a range that many times brighter in one colour than in another.
// Shading run backwards in one of them (the rims lighter than the faces
// they frame, a gradient turned round) leaves most of the figure far off.
void ExpectBrightenedAsThePalette(const std::vector<double> &times, double rows, const char *range) {
    SCOPED_TRACE(range);
    ASSERT_GE(times.size(), 100u) << "pixels in the range";
    double low = times[times.size() / 10], high = times[times.size() * 9 / 10];
    EXPECT_GT(low, rows * 0.9) << "brightened between " << low << " and " << high << " times, the palette " << rows;
    EXPECT_LT(high, rows * 1.1) << "brightened between " << low << " and " << high << " times, the palette " << rows;
}

// "color 9 10" takes shirt and pants from palette rows the engine copies
// backwards; the shades must come out the right way round all the same,
// on the set-up page's picture and on the model in the level, each compared
// with "color 4 6", whose rows are copied forwards. The gamma ramp is
// switched off, so a pixel's brightness is in proportion to its palette
// colour's.
TEST_P(PlayerColours, ColoursFromTheUpperRowsShadeTheFigureAsTheLowerOnesDo) {
    std::vector<Shot> shots;
    ASSERT_NO_FATAL_FAILURE(Shoot("gamma 1\n", {"4 6", "9 10"}, {"4 6", "9 10", "4 6"}, &shots));
    std::vector<uint8_t> palette = SamplePalette();
    double shirt = RowBrightening(palette, 4, 9), pants = RowBrightening(palette, 6, 10);
    {
        SCOPED_TRACE("the set-up page's picture, 48 x 56 at (172, 72)");
        Brightening b = Brighten(shots[0], shots[1], nullptr, 172, 72, 220, 128);
        ExpectBrightenedAsThePalette(b.shirt, shirt, "shirt");
        ExpectBrightenedAsThePalette(b.pants, pants, "pants");
    }
    {
        SCOPED_TRACE("the model in the level");
        Brightening b = Brighten(shots[2], shots[3], &shots[4], 0, 0, 320, 240);
        ExpectBrightenedAsThePalette(b.shirt, shirt, "shirt");
        ExpectBrightenedAsThePalette(b.pants, pants, "pants");
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, PlayerColours, testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                         [](const testing::TestParamInfo<const char *> &info) { return ProgramTestName(info.param); });

}  // namespace
