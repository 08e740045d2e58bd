// The real program spawning the sample game's level in dedicated mode.
#include <gtest/gtest.h>

#include <string>

#include "support/engine_run.h"

namespace {

struct DedicatedSpawn : testing::Test {
    ScratchDir scratch;
    void SetUp() override { ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game"))); }
    EngineResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"-dedicated", "-basedir", scratch.sub("game"), "+developer", "1"});
        return RunEngine(scratch, args);
    }
};

size_t Find(const std::string &text, const std::string &what, size_t from = 0) { return text.find(what, from); }

TEST_F(DedicatedSpawn, MapStartSpawnsTheLevelAndPrintsItsEntities) {
    EngineResult r = Run({"+map", "start", "+edicts", "+edictcount", "+quit"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string &out = r.out;
    size_t spawn = Find(out, "SpawnServer: start\n");
    size_t spawned = Find(out, "Server spawned.\n");
    ASSERT_NE(spawn, std::string::npos) << out;
    ASSERT_NE(spawned, std::string::npos) << out;
    EXPECT_LT(spawn, spawned);
    EXPECT_NE(Find(out, "worldspawn: The Sample Hall\n", spawn), std::string::npos) << out;
    // A host without a window has no mouse to release or grab.
    EXPECT_EQ(Find(out, "mouse_windowed"), std::string::npos) << out;

    // A dedicated host has eight client records between the world and the
    // map's entities; the lamps were freed once sent as static entities, each
    // leaving the slot the next one took.
    size_t dump = Find(out, "18 entities\n", spawned);
    ASSERT_NE(dump, std::string::npos) << out;
    EXPECT_NE(Find(out, "\nEDICT 0:\n", dump), std::string::npos);
    EXPECT_NE(Find(out, "classname      worldspawn\n", dump), std::string::npos) << out;
    EXPECT_NE(Find(out, "model          maps/start.bsp\n", dump), std::string::npos) << out;
    EXPECT_NE(Find(out, "message        The Sample Hall\n", dump), std::string::npos) << out;
    EXPECT_NE(Find(out, "classname      info_player_start\n", dump), std::string::npos) << out;
    size_t door = Find(out, "\nEDICT 10:\n", dump);
    ASSERT_NE(door, std::string::npos) << out;
    EXPECT_NE(Find(out, "classname      func_door\n", door), std::string::npos) << out;
    EXPECT_NE(Find(out, "model          *1\n", door), std::string::npos) << out;

    size_t drone = Find(out, "\nEDICT 16:\n", door);
    ASSERT_NE(drone, std::string::npos) << out;
    EXPECT_NE(Find(out, "classname      monster_drone\n", drone), std::string::npos) << out;

    // With a model and solid: the world, the door, the lift, the exit, the
    // three pick-ups and the drone; stepping: the drone.
    size_t count = Find(out, "num_edicts: 18\n", door);
    ASSERT_NE(count, std::string::npos) << out;
    EXPECT_NE(Find(out, "active    : 17\nview      :  8\ntouch     :  8\nstep      :  1\n", count),
              std::string::npos)
        << out;
}

// The drone sets off a second after the spawn and wanders on its own while
// the dedicated host runs frames of 0.05 s and the command buffer waits.
TEST_F(DedicatedSpawn, TheSampleDroneWandersWhileTheServerRuns) {
    std::vector<std::string> args = {"+map", "start", "+edict", "16"};
    for (int i = 0; i < 30; i++) args.push_back("+wait");
    args.insert(args.end(), {"+edict", "16", "+quit"});
    EngineResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    size_t before = Find(r.out, "classname      monster_drone\n");
    size_t after = Find(r.out, "classname      monster_drone\n", before + 1);
    ASSERT_NE(after, std::string::npos) << r.out;
    EXPECT_NE(Find(r.out, "origin         '384.0 208.0  24.0'\n"), std::string::npos) << r.out;
    size_t moved = r.out.rfind("origin         ", after);
    ASSERT_GT(moved, before) << r.out;
    EXPECT_NE(r.out.substr(moved, 40), "origin         '384.0 208.0  24.0'\n") << r.out;
}

TEST_F(DedicatedSpawn, MissingMapIsReportedAndTheProgramGoesOn) {
    EngineResult r = Run({"+map", "nosuch", "+edictcount", "+map", "start", "+quit"});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t missing = Find(r.out, "Couldn't spawn server maps/nosuch.bsp\n");
    ASSERT_NE(missing, std::string::npos) << r.out;
    // Later commands still run: the records of the half-made level are counted.
    EXPECT_NE(Find(r.out, "num_edicts:  9\n", missing), std::string::npos) << r.out;
    EXPECT_NE(Find(r.out, "Server spawned.\n", missing), std::string::npos) << r.out;
}

}  // namespace
