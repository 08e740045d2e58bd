// The hall's pool on the real programs, played with the bindings the sample
// game ships: the handheld's d-pad turns and walks the player into the
// water, and forward with jump held brings it out again onto the hall floor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/display.h"
#include "support/engine_run.h"
#include "support/sample_play.h"

namespace {

class PoolOnTheProgram : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    }
    ScratchDir scratch;
};

constexpr int FL_ONGROUND_ = 0x200;
constexpr int WALK_FRAMES = 30;   // from the turn to over the water
constexpr int SWIM_FRAMES = 150;  // three seconds more at the fixed frame time
constexpr int DUMP_EVERY = 2;

TEST_P(PoolOnTheProgram, WalkInThenForwardAndJumpClimbOutOntoTheHallFloor) {
    const Bindings keys = ShippedBindings();
    // Fixed frames of 0.02 s make the walk the same on every run. From the
    // start, facing north-east, d-pad RIGHT turns the player to the pool in
    // the south, and d-pad UP with X held walks it in: a run, or a jump
    // from the floor, would carry it over the narrow pool onto the far edge
    // without getting wet.
    std::string script = "host_framerate 0.02\nmap start\n" + WaitLines(40) + "edict 1\n";
    script += HoldKey(keys, "RIGHT", 48);
    script += KeyEvent(keys, "X", true) + KeyEvent(keys, "UP", true) + WatchPlayer(WALK_FRAMES, DUMP_EVERY);
    // Over the water: Y held as well.
    script += KeyEvent(keys, "Y", true) + WatchPlayer(SWIM_FRAMES, DUMP_EVERY);
    script += KeyEvent(keys, "Y", false) + KeyEvent(keys, "UP", false) + KeyEvent(keys, "X", false);
    script += "toggleconsole\nquit\n";
    ASSERT_TRUE(WriteGameScript(scratch, "autoexec.cfg", script));

    EngineResult r = RunSampleGame(scratch, GetParam());
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<PlayerDump> dumps = PlayerDumps(r.out);
    const size_t walked = 1 + WALK_FRAMES / DUMP_EVERY;
    ASSERT_EQ(dumps.size(), walked + SWIM_FRAMES / DUMP_EVERY) << r.out;

    // At the start on the floor; then in the pool, the water over its waist.
    EXPECT_NEAR(dumps[0].origin[2], 24, 0.1f);
    size_t in = 1;
    while (in < dumps.size() && dumps[in].water_level < 2) in++;
    ASSERT_LT(in, dumps.size()) << "never in the water";
    EXPECT_LT(dumps[in].origin[2], -12);
    // Then out: on the ground of the hall floor south of the pool (whose
    // hole ends at y = 32 for the player's box), and dry to the end.
    size_t out = in;
    while (out < dumps.size() && !(dumps[out].flags & FL_ONGROUND_ && dumps[out].origin[2] > 23.5f)) out++;
    ASSERT_LT(out, dumps.size()) << "still in the pool at y " << dumps.back().origin[1] << ", z "
                                 << dumps.back().origin[2];
    for (size_t i = out; i < dumps.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(dumps[i].origin[2], 24, 0.1f);
        EXPECT_LT(dumps[i].origin[1], 32);
        EXPECT_TRUE(dumps[i].flags & FL_ONGROUND_);
        EXPECT_EQ(dumps[i].water_level, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, PoolOnTheProgram, testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                         [](const testing::TestParamInfo<const char *> &info) { return ProgramTestName(info.param); });

}  // namespace
