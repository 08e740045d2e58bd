// The model table: lookup, load on demand, reload marking and "mcache".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/cmd.h"
#include "lib/alias.h"
#include "lib/bsp.h"
#include "lib/sprite.h"
#include "models/model.h"
#include "support/engine_run.h"
#include "support/model_env.h"

namespace {

TEST(ModelTable, LookupsShareOneRecordAndLoadOnce) {
    ModelScratch scratch;
    scratch.Put("maps/box.bsp", BspBuild(BspBoxRoom()));
    model_t *a = Mod_ForName("maps/box.bsp", 1);
    ASSERT_NE(a, nullptr);
    // Gone from disk: a second lookup must not need the file.
    remove((scratch.game() + "/maps/box.bsp").c_str());
    EXPECT_EQ(Mod_ForName("maps/box.bsp", 1), a);
    EXPECT_EQ(Mod_lookupName("maps/box.bsp"), a);
    EXPECT_EQ(mod_numknown, 1);
    // Case matters.
    EXPECT_NE(Mod_lookupName("maps/BOX.bsp"), a);
    EXPECT_EQ(mod_numknown, 2);
}

TEST(ModelTable, LongNamesAreCutTo510Characters) {
    ModelScratch scratch;
    std::string name(600, 'x');
    model_t *m = Mod_lookupName(name.c_str());
    EXPECT_EQ(strlen(m->name), 510u);
    EXPECT_EQ(m->loadneeded, 1);
    // The full name no longer matches what was stored.
    EXPECT_NE(Mod_lookupName(name.c_str()), m);
    EXPECT_EQ(Mod_lookupName(name.substr(0, 510).c_str()), m);
    EXPECT_EQ(mod_numknown, 2);
}

TEST(ModelTable, MissingFilesFailSoftlyOrFatally) {
    ModelScratch scratch;
    EXPECT_EQ(Mod_ForName("progs/none.mdl", 0), nullptr);
    EXPECT_EQ(Mod_ForName("progs/none.mdl", 0), nullptr);
    EXPECT_EQ(mod_numknown, 1);
    EXPECT_EQ(Mod_lookupName("progs/none.mdl")->loadneeded, 1);
    EXPECT_EXIT(Mod_ForName("progs/none.mdl", 1), testing::ExitedWithCode(1),
                "Error: Mod_NumForName: progs/none\\.mdl not found");
    EXPECT_EXIT(Mod_ForName("", 1), testing::ExitedWithCode(1), "Error: Mod_ForName: NULL name");
}

TEST(ModelTable, TheTableHolds512Names) {
    ModelScratch scratch;
    char name[32];
    for (int i = 0; i < MAX_MOD_KNOWN; i++) {
        snprintf(name, sizeof name, "m%d", i);
        Mod_lookupName(name);
    }
    EXPECT_EQ(mod_numknown, MAX_MOD_KNOWN);
    EXPECT_EQ(Mod_lookupName("m7"), &mod_knownmodels[7]);
    EXPECT_EXIT(Mod_lookupName("one more"), testing::ExitedWithCode(1), "Error: mod_numknown == MAX_MOD_KNOWN");
}

TEST(ModelTable, ClearAllMarksLevelModelsButNotMeshes) {
    ModelScratch scratch;
    scratch.Put("maps/box.bsp", BspBuild(BspBoxRoom()));
    scratch.Put("progs/cube.mdl", AliasWrite(AliasCube()));
    SpriteSpec sprite;
    SpriteFrame f;
    f.images = {SpriteCentredImage(8, 8, 3)};
    sprite.frames = {f};
    scratch.Put("progs/s.spr", SpriteWrite(sprite));
    model_t *map = Mod_ForName("maps/box.bsp", 1);
    model_t *mesh = Mod_ForName("progs/cube.mdl", 1);
    model_t *spr = Mod_ForName("progs/s.spr", 1);
    void *mesh_data = mesh->cache.data;

    Mod_ClearAll();
    EXPECT_EQ(map->loadneeded, 1);
    EXPECT_EQ(spr->loadneeded, 1);
    EXPECT_EQ(mesh->loadneeded, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Mod_ForName("progs/cube.mdl", 1), mesh);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("meshing"), std::string::npos);
    EXPECT_EQ(mesh->cache.data, mesh_data);
    EXPECT_EQ(Mod_ForName("maps/box.bsp", 1), map);
    EXPECT_EQ(map->loadneeded, 0);
    // Sprite data sits on the hunk: handed back as it is, not through the cache.
    EXPECT_EQ(Mod_Extradata(Mod_ForName("progs/s.spr", 1)), spr->cache.data);
    EXPECT_EQ(Mod_Extradata(map), nullptr);
}

TEST(ModelTable, McacheListsEveryRecord) {
    ModelScratch scratch;
    testing::internal::CaptureStdout();
    Mod_Print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cached models:\n");

    scratch.Put("progs/cube.mdl", AliasWrite(AliasCube()));
    model_t *mesh = Mod_ForName("progs/cube.mdl", 1);
    Mod_lookupName("maps/later.bsp");
    testing::internal::CaptureStdout();
    Mod_Print();
    char line[600];
    std::string expect = "Cached models:\n";
    snprintf(line, sizeof line, "%8p : progs/cube.mdl\n", mesh->cache.data);
    expect += line;
    snprintf(line, sizeof line, "%8p : maps/later.bsp\n", (void *)nullptr);
    expect += line;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expect);
}

TEST(ModelTable, PointInLeafRefusesModelsWithoutNodes) {
    ModelScratch scratch;
    const float p[3] = {0, 0, 0};
    EXPECT_EXIT(Mod_PointInLeaf(p, nullptr), testing::ExitedWithCode(1), "Error: Mod_PointInLeaf: bad model");
    model_t *m = Mod_lookupName("maps/none.bsp");
    EXPECT_EXIT(Mod_PointInLeaf(p, m), testing::ExitedWithCode(1), "Error: Mod_PointInLeaf: bad model");
}

// The real program lists the table on "mcache"; the sample game carries the
// start level for "map start" once levels can be spawned.
TEST(ModelTable, ProgramListsTheTableOnMcache) {
    ScratchDir scratch;
    ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
    EngineResult r = RunEngine(scratch, {"-dedicated", "-basedir", scratch.sub("game"), "+mcache", "+quit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Cached models:\n"), std::string::npos) << r.out;
}

}  // namespace
