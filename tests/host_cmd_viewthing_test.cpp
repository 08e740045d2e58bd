// Viewthing commands on a level whose entity 2 is a "viewthing" showing a
// mesh of six frames from the client's model table.
#include <gtest/gtest.h>

#include <string>

#include "client/client.h"
#include "lib/alias.h"
#include "lib/sprite.h"
#include "models/model.h"
#include "server/server.h"
#include "support/host_env.h"
#include "support/model_env.h"

namespace {

// Runs the viewmodel, viewframe, viewnext and viewprev console commands on a small level and
// checks the exact printed text, the entity's frame and the client's model table. Set-up makes
// entity 2 the viewthing with model index 2, so the commands act on slot 2 of that table, which
// the six-frame mesh fills at first. The cases then cover stepping, clamping, swapping to a
// one-frame mesh or a sprite, and indices that must leave everything alone.
AliasModelSpec SixFrames() {
    AliasModelSpec m = AliasCube();
    // Copied before the clear below, which destroys the frame that owns these vertices.
    std::vector<alias_vertex_t> verts = m.frames[0].poses[0].verts;
    m.frames.clear();
    for (int i = 0; i < 6; i++) m.frames.push_back(AliasSingleFrame("walk" + std::to_string(i + 1), verts));
    return m;
}

struct Viewthing : testing::Test {
    ModelScratch scratch;
    edict_t *thing = nullptr;

    void SetUp() override {
        HostEnv_Level(ProgsBuilder());
        // No video: mesh skins make no textures.
        cls.conn_state = CONN_DEDICATED;
        scratch.Put("progs/walker.mdl", AliasWrite(SixFrames()));
        scratch.Put("progs/cube.mdl", AliasWrite(AliasCube()));
        SpriteSpec sprite;
        for (int i = 0; i < 3; i++) sprite.frames.push_back({false, {}, {SpriteCentredImage(8, 8, 4)}});
        scratch.Put("progs/flame.spr", SpriteWrite(sprite));

        // Comes before the real viewthing and shares its first letters, so a search by prefix
        // would stop here and miss entity 2.
        EDICT_NUM(1)->v.classname = PR_SetEngineString("viewthingy");
        thing = EDICT_NUM(2);
        thing->free = 0;
        thing->v.classname = PR_SetEngineString("viewthing");
        thing->v.model_index = 2;
        sv.num_edicts = 3;
        cl.precached_models[2] = Mod_ForName("progs/walker.mdl", 1);
        // Loaded once here, so the commands print only their own lines.
        Mod_ForName("progs/cube.mdl", 1);
        Mod_ForName("progs/flame.spr", 1);
    }
};

TEST_F(Viewthing, ALevelWithoutOneSaysSoForEveryCommand) {
    // Differs from the wanted name just in its capital, so the lookup has to be case-sensitive.
    thing->v.classname = PR_SetEngineString("Viewthing");
    for (const char *line : {"viewmodel progs/cube.mdl\n", "viewframe 2\n", "viewnext\n", "viewprev\n"})
        EXPECT_EQ(HostEnv_Run(line), "No viewthing on map\n") << line;
}

TEST_F(Viewthing, ViewframeIsClampedToTheModelsFrames) {
    EXPECT_EQ(HostEnv_Run("viewframe 3\n"), "");
    EXPECT_EQ(thing->v.frame, 3);
    HostEnv_Run("viewframe 1000\n");
    // Six frames are numbered 0 to 5: 1000 ends at 5 and -4 at 0.
    EXPECT_EQ(thing->v.frame, 5);
    HostEnv_Run("viewframe -4\n");
    EXPECT_EQ(thing->v.frame, 0);
}

TEST_F(Viewthing, NextAndPrevStopAtTheEndsAndNameTheFrame) {
    thing->v.frame = 4;
    EXPECT_EQ(HostEnv_Run("viewnext\n"), "frame 5: walk6\n");
    EXPECT_EQ(HostEnv_Run("viewnext\n"), "frame 5: walk6\n");
    thing->v.frame = 0;
    EXPECT_EQ(HostEnv_Run("viewprev\n"), "frame 0: walk1\n");
    EXPECT_EQ(HostEnv_Run("viewnext\nviewnext\n"), "frame 1: walk2\nframe 2: walk3\n");
}

TEST_F(Viewthing, AFrameOutOfRangeIsBroughtBackBeforeStepping) {
    // The clamp comes before the step: -50 becomes 0, then 1. Below, 3e9 becomes 5, then 4; it is
    // also too large for a 32-bit int.
    thing->v.frame = -50;
    EXPECT_EQ(HostEnv_Run("viewnext\n"), "frame 1: walk2\n");
    thing->v.frame = 3e9f;
    EXPECT_EQ(HostEnv_Run("viewprev\n"), "frame 4: walk5\n");
}

TEST_F(Viewthing, ViewmodelSwapsTheClientsModelAndRestartsTheFrames) {
    thing->v.frame = 4;
    EXPECT_EQ(HostEnv_Run("viewmodel progs/cube.mdl\n"), "");
    EXPECT_EQ(cl.precached_models[2], Mod_ForName("progs/cube.mdl", 1));
    EXPECT_EQ(thing->v.frame, 0);
    // The cube has one frame, so the step is held at 0.
    EXPECT_EQ(HostEnv_Run("viewnext\n"), "frame 0: cube\n");

    std::string out = HostEnv_Run("viewmodel progs/none.mdl\n");
    // Skips whatever is printed ahead of the refusal. The failed loads must leave the cube in slot
    // 2, as checked below.
    EXPECT_EQ(out.substr(out.find("Can't")), "Can't load progs/none.mdl\n");
    EXPECT_EQ(HostEnv_Run("viewmodel\n"), "Can't load \n");
    EXPECT_EQ(cl.precached_models[2], Mod_ForName("progs/cube.mdl", 1));
}

TEST_F(Viewthing, ASpriteStepsItsFramesWithoutNames) {
    HostEnv_Run("viewmodel progs/flame.spr\n");
    // Three sprite frames: the steps go 1, 2, 2.
    EXPECT_EQ(HostEnv_Run("viewnext\nviewnext\nviewnext\n"), "");
    EXPECT_EQ(thing->v.frame, 2);
}

TEST_F(Viewthing, AModelIndexOutsideTheTableChangesNothing) {
    for (float index : {0.0f, -1.0f, 256.0f, 1e10f}) {
        thing->v.model_index = index;
        thing->v.frame = 1;
        EXPECT_EQ(HostEnv_Run("viewmodel progs/cube.mdl\nviewnext\nviewframe 3\n"), "");
        EXPECT_EQ(thing->v.frame, 1);
    }
    EXPECT_EQ(cl.precached_models[2], Mod_ForName("progs/walker.mdl", 1));
    EXPECT_EQ(cl.precached_models[0], nullptr);
}

}  // namespace
