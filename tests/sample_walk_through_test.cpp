// The sample game as a player meets it, in one go on both real programs:
// from the start into the pool and out, through the door, up the stairs
// onto the gallery, down again and back up on the lift, onto the exit pad
// to the second level and over its pad back to the first, all with the
// keys the handheld presses and the bindings the game ships.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib/sample_game.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/sample_play.h"

namespace {

constexpr int FL_ONGROUND_ = 0x200;
// The player is entity 1; the level's own follow in the order the map
// lists them: the start spot, the door, the lift.
constexpr int LIFT_ENTITY = 4;

constexpr char kKeysDone[] = "all keys pressed";
constexpr char kExit[] = "player found the exit\n";

std::string Title(const char *level) { return std::string("\n\2") + level + "\n"; }

// The walk as the keys go. Frames last 0.02 s of game time, so the walk is
// the same on every run; the turns are whole numbers of frames at the
// d-pad's turning speed (2.8 degrees a frame), and walls put the player
// back on its line after most of them.
std::string WalkScript(const Bindings &keys) {
    auto down = [&](const char *key) { return KeyEvent(keys, key, true); };
    auto up = [&](const char *key) { return KeyEvent(keys, key, false); };
    std::string s = "host_framerate 0.02\nmap start\n" + WaitLines(40) + "edict 1\n";
    // The drone in the store room sees the player down the passage east of
    // the start and comes for it, and where it goes is drawn from a random
    // sequence that the host advances by real time, not by frames. It is
    // shot first, facing east (A held): three shots bring it down.
    s += HoldKey(keys, "RIGHT", 16) + HoldKey(keys, "A", 125);
    // South, walking (X held) over the pool's edge, and left to sink.
    s += HoldKey(keys, "RIGHT", 32) + down("X") + down("UP") + WatchPlayer(30, 2) + up("UP") + up("X");
    s += WatchPlayer(20, 2);
    // Turned round, swimming north with Y held: a water jump at the edge.
    s += HoldKey(keys, "LEFT", 64) + down("X") + down("UP") + down("Y") + WatchPlayer(50, 2) + up("Y") + up("X");
    // Running north-east, along the hall's north wall into the doorway; the
    // door rises and the player comes out in the gallery room.
    s += HoldKey(keys, "RIGHT", 16) + WatchPlayer(84, 4) + up("UP");
    // West, onto the first step by the west wall; north up the stairs; east
    // onto the gallery.
    s += HoldKey(keys, "LEFT", 48) + down("UP") + WatchPlayer(40, 4) + up("UP");
    s += HoldKey(keys, "RIGHT", 32) + down("UP") + WatchPlayer(80, 4) + up("UP");
    s += HoldKey(keys, "RIGHT", 32) + down("UP") + WatchPlayer(24, 4) + up("UP") + WatchPlayer(12, 4);
    // South off the gallery's edge, down to the floor by the room's south
    // wall; east along it to the corner.
    s += HoldKey(keys, "RIGHT", 32) + down("UP") + WatchPlayer(80, 4) + up("UP");
    s += HoldKey(keys, "LEFT", 32) + down("UP") + WatchPlayer(80, 4) + up("UP");
    // North along the east wall onto the lift, which rises to the gallery,
    // and on onto the exit pad. UP stays held to the end: the level changes
    // only once this script is done (the game queues the change behind it),
    // and in the second level the same walk east leads onto the pad back.
    s += HoldKey(keys, "LEFT", 32) + down("UP") + WatchPlayer(120, 4);
    return s + "echo " + kKeysDone + "\n";
}

class SampleWalkThrough : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    }
    ScratchDir scratch;
};

// The first dump from `from` on that `is` holds for; dumps.size() when none.
template <typename Test>
size_t Next(const std::vector<PlayerDump> &dumps, size_t from, Test is) {
    while (from < dumps.size() && !is(dumps[from])) from++;
    return from;
}

bool Near(float a, float b) { return std::fabs(a - b) < 0.5f; }
bool OnGround(const PlayerDump &d) { return d.flags & FL_ONGROUND_; }
// The origin inside the rectangle (x0, y0)-(x1, y1).
bool Inside(const PlayerDump &d, float x0, float y0, float x1, float y1) {
    return d.origin[0] > x0 && d.origin[0] < x1 && d.origin[1] > y0 && d.origin[1] < y1;
}
// Over the rectangle: the player's box, 32 wide, overlaps it.
bool Over(const PlayerDump &d, float x0, float y0, float x1, float y1) {
    return Inside(d, x0 - 16, y0 - 16, x1 + 16, y1 + 16);
}

std::string Where(const PlayerDump &d) {
    return std::to_string(d.origin[0]) + " " + std::to_string(d.origin[1]) + " " + std::to_string(d.origin[2]);
}

TEST_P(SampleWalkThrough, PoolDoorStairsLiftExitAndBack) {
    ASSERT_TRUE(WriteGameScript(scratch, "walk.cfg", WalkScript(ShippedBindings())));
    EngineOptions options;
    // No script can end the run once the level has changed: it ends back in
    // the first level, or when the scripted walk did not reach the pad.
    options.quit_when = [](const std::string &out) {
        size_t done = out.find(kKeysDone);
        if (done == std::string::npos) return false;
        if (out.rfind(kExit, done) == std::string::npos) return true;
        size_t second = out.find(Title("The Far Room"), done);
        return second != std::string::npos && out.find(Title("The Sample Hall"), second) != std::string::npos;
    };
    EngineResult r = RunSampleGame(scratch, GetParam(), {"+exec", "walk.cfg"}, options);
    ExpectCleanRun(r);
    const std::vector<PlayerDump> dumps = PlayerDumps(r.out);
    ASSERT_GT(dumps.size(), 1u) << r.out;
    const std::string &out = r.out;

    // At the start, in the hall.
    EXPECT_LT(out.find(Title("The Sample Hall")), dumps[0].at);
    EXPECT_NEAR(dumps[0].origin[0], SAMPLE_START[0], 0.1f);
    EXPECT_NEAR(dumps[0].origin[1], SAMPLE_START[1], 0.1f);
    EXPECT_NEAR(dumps[0].origin[2], SAMPLE_START[2], 0.1f);
    ASSERT_LT(out.find("The drone is down"), dumps[1].at) << "the drone still hunts the player";

    // In the pool (inside (32,16)-(224,112)), the water over its waist.
    size_t i = Next(dumps, 1, [](const PlayerDump &d) { return d.water_level >= 2; });
    ASSERT_LT(i, dumps.size()) << "never in the water";
    EXPECT_LT(dumps[i].origin[2], -12);
    EXPECT_TRUE(Inside(dumps[i], 32, 16, 224, 112)) << Where(dumps[i]);
    // Out on the hall floor north of it, dry.
    i = Next(dumps, i, [](const PlayerDump &d) { return OnGround(d) && Near(d.origin[2], 24) && d.origin[1] > 112; });
    ASSERT_LT(i, dumps.size()) << "still in the pool at " << Where(dumps.back());
    EXPECT_EQ(dumps[i].water_level, 0);
    // Through the doorway (160,256)-(224,288) into the gallery room.
    i = Next(dumps, i, [](const PlayerDump &d) { return d.origin[1] > 288 + 16; });
    ASSERT_LT(i, dumps.size()) << "not through the door: " << Where(dumps.back());
    EXPECT_GT(dumps[i - 1].origin[1], 256) << "not in the doorway before: " << Where(dumps[i - 1]);
    // On the top step (112 up, the origin 24 above the feet), by the north
    // wall at y = 544, then on the gallery (128 up) east of the stairs.
    i = Next(dumps, i, [](const PlayerDump &d) { return Near(d.origin[2], 112 + 24) && Near(d.origin[1], 544 - 16); });
    ASSERT_LT(i, dumps.size()) << "not up the stairs: " << Where(dumps.back());
    EXPECT_TRUE(Over(dumps[i], 64, 512, 128, 544)) << Where(dumps[i]);
    i = Next(dumps, i, [](const PlayerDump &d) { return Near(d.origin[2], 128 + 24) && d.origin[0] > 128 + 16; });
    ASSERT_LT(i, dumps.size()) << "not on the gallery: " << Where(dumps.back());
    EXPECT_TRUE(OnGround(dumps[i])) << Where(dumps[i]);
    // Down on the room's floor again.
    i = Next(dumps, i, [](const PlayerDump &d) { return OnGround(d) && Near(d.origin[2], 24); });
    ASSERT_LT(i, dumps.size()) << "not down from the gallery: " << Where(dumps.back());
    EXPECT_GT(dumps[i].origin[1], 288);
    // Standing on the lift, (304,384)-(368,448), as it rises.
    i = Next(dumps, i, [](const PlayerDump &d) { return d.ground == LIFT_ENTITY; });
    ASSERT_LT(i, dumps.size()) << "never on the lift: " << Where(dumps.back());
    const size_t lift = i;
    i = Next(dumps, i, [](const PlayerDump &d) { return d.ground == LIFT_ENTITY && d.origin[2] > 100; });
    ASSERT_LT(i, dumps.size()) << "the lift did not carry the player up: " << Where(dumps.back());
    EXPECT_LT(dumps[lift].origin[2], 60) << Where(dumps[lift]);
    EXPECT_TRUE(Over(dumps[i], 304, 384, 368, 448)) << Where(dumps[i]);
    // Off it onto the exit pad on the gallery, (320,480)-(368,528), 130 up.
    i = Next(dumps, i, [](const PlayerDump &d) { return OnGround(d) && Near(d.origin[2], 130 + 24); });
    ASSERT_LT(i, dumps.size()) << "not on the exit pad: " << Where(dumps.back());
    EXPECT_TRUE(Over(dumps[i], 320, 480, 368, 528)) << Where(dumps[i]);

    // The pad takes the player to the second level once the script is
    // done, and the pad there back to the first.
    size_t done = out.find(kKeysDone, dumps.back().at);
    ASSERT_NE(done, std::string::npos);
    size_t exit = out.find(kExit, dumps[lift].at);
    EXPECT_LT(exit, done) << "not on the pad while the keys were pressed";
    size_t second = out.find(Title("The Far Room"), done);
    ASSERT_NE(second, std::string::npos) << out.substr(done);
    size_t back = out.find(kExit, second);
    ASSERT_NE(back, std::string::npos) << out.substr(second);
    EXPECT_NE(out.find(Title("The Sample Hall"), back), std::string::npos) << out.substr(second);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, SampleWalkThrough, testing::Values(KORVA_ENGINE_GLES2, KORVA_ENGINE_GLES1),
                         [](const testing::TestParamInfo<const char *> &info) { return ProgramTestName(info.param); });

}  // namespace
