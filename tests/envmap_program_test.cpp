// "r_envMap" in both real programs, on the default 320 x 240 screen in the
// compass room of the sample game: the player stands in the middle of the
// floor facing +x, each of the six files shows the side it looks at over all
// its rows, and the frame after the capture covers the whole view again.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "lib/bsp.h"
#include "lib/bytes.h"
#include "lib/sample_game.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/screenshot.h"

namespace {

constexpr int kEnvSize = 256;

bool IsBlack(const uint8_t *rgb) { return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0; }

class EnvMapProgram : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
        ASSERT_TRUE(WriteFileBytes(scratch.sub("game/vk1/maps/compass.bsp"), BspBuild(BspCompassRoom())));
    }
    ScratchDir scratch;
};

TEST_P(EnvMapProgram, EveryFileShowsItsOwnSideWholeAndTheNextFrameIsWhole) {
    // Gamma 1 leaves the palette as it is, so the sides show their own
    // colours; the palette is rebuilt at the next frame, before the level's
    // textures are made.
    std::string script = "gamma 1\nwait\nmap compass\n";
    for (int i = 0; i < 20; i++) script += "wait\n";
    script += "r_envMap\nwait\nwait\nscreenshot\ntoggleconsole\nquit\n";
    ASSERT_TRUE(WriteFileText(scratch.sub("game/vk1/autoexec.cfg"), script));
    EngineOptions options;
    options.program = GetParam();
    options.env = {{"SDL_VIDEODRIVER", "x11"}};
    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game")}, options);
    ASSERT_FALSE(r.timed_out) << r.out;
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<uint8_t> palette = SamplePalette();
    for (int i = 0; i < 6; i++) {
        std::vector<uint8_t> env = ReadFileBytes(scratch.writable() + "/env" + std::to_string(i) + ".rgb");
        ASSERT_EQ(env.size(), size_t(kEnvSize * kEnvSize * 4)) << i << "\n" << r.out;
        const uint8_t *side = &palette[size_t(BSP_COMPASS_COLOURS[i]) * 3];
        // The middle of the view and a row past the 240 the window holds.
        for (int row : {kEnvSize / 2, kEnvSize - 4}) {
            const uint8_t *p = &env[size_t(row * kEnvSize + kEnvSize / 2) * 4];
            for (int c = 0; c < 3; c++) EXPECT_NEAR(p[c], side[c], 2) << "env" << i << " row " << row << " channel " << c;
        }
        int black = 0;
        for (size_t k = 0; k < env.size(); k += 4) black += IsBlack(&env[k]);
        EXPECT_EQ(black, 0) << "env" << i;
    }
    // The view is the window above the 48 rows of the status bar; its right
    // part lies beyond the capture's 256 columns.
    Shot shot;
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva00.tga", &shot)) << r.out;
    ASSERT_GE(shot.width, 320);
    ASSERT_GE(shot.height, 190);
    EXPECT_EQ(shot.CountOf({0, 0, 0}, 0, 0, 320, 190), 0) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Programs, EnvMapProgram, testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                         [](const testing::TestParamInfo<const char *> &info) { return ProgramTestName(info.param); });

}  // namespace
