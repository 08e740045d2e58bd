// Both real programs on the sample game, with a window: a level is spawned,
// the client signs on through the loopback, and a screenshot shows the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/bytes.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/screenshot.h"

namespace {

class ProgramOnSample : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    }
    // The program under test in a window on the X display.
    EngineResult Run(const std::vector<std::string> &args) {
        EngineOptions options;
        options.program = GetParam();
        options.env = {{"SDL_VIDEODRIVER", "x11"}};
        return RunEngine(scratch, args, options);
    }
    ScratchDir scratch;
};

TEST_P(ProgramOnSample, SpawnsSignsOnAndDrawsTheLevelWithTheStatusBar) {
    std::vector<std::string> args = {"-basedir", scratch.sub("game"), "-winsize", "320", "240", "+map", "start"};
    for (int i = 0; i < 20; i++) args.push_back("+wait");
    args.insert(args.end(), {"+screenshot", "+toggleconsole", "+quit"});
    EngineResult r = Run(args);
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

// A drawing surface narrower and lower than the 320 x 200 layout of the
// menus and the status bar: the program keeps running and draws the main
// menu, then the level with its bar, cut at the edges.
TEST_P(ProgramOnSample, ASurfaceSmallerThanTheLayoutDrawsTheMenuAndTheLevel) {
    std::vector<std::string> args = {"-basedir", scratch.sub("game"), "-winsize", "240", "160", "+menu_main",
                                     "+wait", "+wait", "+screenshot", "+map", "start"};
    for (int i = 0; i < 20; i++) args.push_back("+wait");
    args.insert(args.end(), {"+screenshot", "+toggleconsole", "+quit"});
    EngineResult r = Run(args);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Wrote korva01.tga"), std::string::npos) << r.out;

    Shot menu, level;
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva00.tga", &menu));
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva01.tga", &level));
    for (const Shot *shot : {&menu, &level}) {
        EXPECT_EQ(shot->width, 240);
        EXPECT_EQ(shot->height, 160);
    }
    EXPECT_GT(menu.Distinct(0, 0, 240, 160), 8);
    EXPECT_GT(level.Distinct(0, 0, 240, 112), 1);
    EXPECT_GT(level.Distinct(0, 112, 240, 160), 1);
    EXPECT_NE(menu.bgr, level.bgr);
}

// The start-up script and the bindings run without a complaint, and the
// first view of the level shows textured, lit walls and floor in many
// shades rather than a few flat colours; a shot changes the picture (the
// flash, the kick of the gun, the ammunition count).
TEST_P(ProgramOnSample, TheStartViewIsTexturedAndLitAndTheGunFires) {
    std::string script = "map start\n";
    for (int i = 0; i < 20; i++) script += "wait\n";
    script += "screenshot\n+attack\nwait\nwait\nscreenshot\n-attack\nwait\nwait\ntoggleconsole\nquit\n";
    WriteFileBytes(scratch.sub("game/vk1/autoexec.cfg"), std::vector<uint8_t>(script.begin(), script.end()));
    std::vector<std::string> args = {"-basedir", scratch.sub("game"), "-winsize", "320", "240"};
    EngineResult r = Run(args);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *complaint : {"Unknown command", "isn't a valid key", "not found", "Couldn't", "Error", "demo"})
        EXPECT_EQ(r.out.find(complaint), std::string::npos) << complaint << "\n" << r.out;

    Shot before, after;
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva00.tga", &before)) << r.out;
    ASSERT_TRUE(ReadShot(scratch.writable() + "/korva01.tga", &after)) << r.out;
    EXPECT_GT(before.Distinct(0, 0, 320, 190), 60);
    EXPECT_LT(before.Commonest(0, 0, 320, 190), 0.2);
    int changed = 0;
    for (size_t i = 0; i < before.bgr.size() && i < after.bgr.size(); i++) changed += before.bgr[i] != after.bgr[i];
    EXPECT_GT(changed, 1000);
}

// Started with nothing to play, the program shows the main menu and waits,
// with nothing in the console but the start-up itself: no word of demos
// the game does not have, no command the script lacks.
TEST_P(ProgramOnSample, AStartWithoutALevelWaitsAtTheMenuWithoutAComplaint) {
    EngineOptions options;
    options.program = GetParam();
    options.env = {{"SDL_VIDEODRIVER", "x11"}};
    options.timeout_seconds = 6;
    EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game"), "-winsize", "320", "240", "-condebug"}, options);
    EXPECT_TRUE(r.timed_out) << r.out;
    std::vector<uint8_t> bytes = ReadFileBytes(scratch.writable() + "/console.log");
    std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("execing default.cfg\n"), std::string::npos) << log;
    for (const char *complaint : {"demo", "Unknown command", "isn't a valid key", "Error"})
        EXPECT_EQ(log.find(complaint), std::string::npos) << complaint << "\n" << log;
}

// The two programs draw the same frame: with a fixed frame time the game
// runs alike in both, so the view after the same frames, moving models
// included, differs only by rounding in a few pixels.
TEST(BothPrograms, DrawTheSameStartView) {
    SKIP_WITHOUT_DISPLAY();
    std::vector<Shot> shots;
    for (const char *program : {KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1}) {
        ScratchDir scratch;
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
        std::vector<std::string> args = {"-basedir", scratch.sub("game"), "-winsize", "320", "240",
                                         "+host_framerate", "0.02", "+map", "start"};
        for (int i = 0; i < 30; i++) args.push_back("+wait");
        args.insert(args.end(), {"+screenshot", "+toggleconsole", "+quit"});
        EngineOptions options;
        options.program = program;
        options.env = {{"SDL_VIDEODRIVER", "x11"}};
        EngineResult r = RunEngine(scratch, args, options);
        ASSERT_EQ(r.status, 0) << program << "\n" << r.out << r.err;
        shots.emplace_back();
        ASSERT_TRUE(ReadShot(scratch.writable() + "/korva00.tga", &shots.back())) << program << "\n" << r.out;
    }
    ASSERT_EQ(shots[0].bgr.size(), shots[1].bgr.size());
    ASSERT_GT(shots[0].Distinct(0, 0, 320, 190), 60);
    int apart = 0;
    for (size_t i = 0; i < shots[0].bgr.size(); i += 3) {
        int most = 0;
        for (size_t k = 0; k < 3; k++) most = std::max(most, std::abs(shots[0].bgr[i + k] - shots[1].bgr[i + k]));
        apart += most > 8;
    }
    EXPECT_LT(apart, 320 * 240 / 100) << "pixels that differ by more than 8 levels";
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramOnSample, testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                         [](const testing::TestParamInfo<const char *> &info) { return ProgramTestName(info.param); });

}  // namespace
