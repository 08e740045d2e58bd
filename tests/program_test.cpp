// Both real programs on the sample game, with a window: a level is spawned,
// the client signs on through the loopback, and a screenshot shows the frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "lib/bytes.h"
#include "support/engine_run.h"

namespace {

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;  // bottom row first, as the file stores it
    int Distinct(int x0, int y0, int x1, int y1) const {
        std::set<uint32_t> colours;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const uint8_t *p = &bgr[size_t((height - 1 - y) * width + x) * 3];
                colours.insert(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
            }
        return int(colours.size());
    }
};

bool ReadShot(const std::string &path, Shot *shot) {
    std::vector<uint8_t> d = ReadFileBytes(path);
    if (d.size() < 18 || d[2] != 2 || d[16] != 24) return false;
    shot->width = d[12] | d[13] << 8;
    shot->height = d[14] | d[15] << 8;
    size_t need = size_t(shot->width) * size_t(shot->height) * 3;
    if (d.size() < 18 + need) return false;
    shot->bgr.assign(d.begin() + 18, d.begin() + 18 + long(need));
    return true;
}

class ProgramOnSample : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display: run the suite under xvfb-run";
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    }
    ScratchDir scratch;
};

TEST_P(ProgramOnSample, SpawnsSignsOnAndDrawsTheLevelWithTheStatusBar) {
    std::vector<std::string> args = {"-basedir", scratch.sub("game"), "-winsize", "320", "240", "+map", "start"};
    for (int i = 0; i < 20; i++) args.push_back("+wait");
    args.insert(args.end(), {"+screenshot", "+toggleconsole", "+quit"});
    EngineOptions options;
    options.program = GetParam();
    options.env = {{"SDL_VIDEODRIVER", "x11"}};
    EngineResult r = RunEngine(scratch, args, options);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("VERSION 1.09 SERVER"), std::string::npos) << r.out;  // the client read the server info
    EXPECT_NE(r.out.find("Wrote korva00.tga"), std::string::npos) << r.out;

    Shot shot;
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva00.tga", &shot));
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    // The level fills the view above the bar; the bar's pictures below it.
    EXPECT_GT(shot.Distinct(0, 0, 320, 190), 1);
    EXPECT_GT(shot.Distinct(0, 200, 320, 240), 1);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramOnSample, testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.index == 0 ? "gles2" : "gles1");
                         });

}  // namespace
