// The model table: lookup, load on demand, reload marking and "mcache".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/cmd.h"
#include "core/zone.h"
#include "lib/alias.h"
#include "lib/bytes.h"
#include "lib/bsp.h"
#include "lib/sprite.h"
#include "models/model.h"
#include "support/client_env.h"
#include "support/core_start.h"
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

// What a game program or a server's model list asks for: a missing file
// with crash set, or an empty name, ends the game (not the program) and
// leaves the table as it was.
TEST(ModelTable, MissingFilesFailSoftlyOrEndTheGame) {
    ModelScratch scratch;
    EXPECT_EQ(Mod_ForName("progs/none.mdl", 0), nullptr);
    EXPECT_EQ(Mod_ForName("progs/none.mdl", 0), nullptr);
    EXPECT_EQ(mod_numknown, 1);
    EXPECT_EQ(Mod_lookupName("progs/none.mdl")->loadneeded, 1);
    struct Case {
        const char *name;
        const char *message;
    } cases[] = {
        {"progs/none.mdl", "Host_Error: Mod_NumForName: progs/none.mdl not found\n"},
        {"", "Host_Error: Mod_ForName: NULL name\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        CaughtLoad r = ModelEnv_CatchLoad(c.name);
        EXPECT_TRUE(r.ended);
        EXPECT_NE(r.printed.find(c.message), std::string::npos) << r.printed;
        EXPECT_EQ(mod_numknown, 1);
    }
    EXPECT_EQ(Mod_lookupName("progs/none.mdl")->loadneeded, 1);
}

void FillTable(int count) {
    char name[32];
    for (int i = mod_numknown; i < count; i++) {
        snprintf(name, sizeof name, "m%d", i);
        Mod_lookupName(name);
    }
}

// Model lists of many levels fill the table, which outlives them: the name
// that does not fit ends the game, and the next level's clear empties the
// table (meshes give their cache blocks back) so that level finds room.
TEST(ModelTable, AFullTableEndsTheGameAndIsEmptiedForTheNextLevel) {
    ModelScratch scratch;
    scratch.Put("progs/cube.mdl", AliasWrite(AliasCube()));
    scratch.Put("maps/door.bsp", BspBuild(BspDoorRoom()));
    model_t *mesh = Mod_ForName("progs/cube.mdl", 1);
    ASSERT_NE(mesh->cache.data, nullptr);
    FillTable(MAX_MOD_KNOWN);
    EXPECT_EQ(Mod_lookupName("m7"), &mod_knownmodels[7]);

    CaughtLoad r = ModelEnv_CatchLoad("one more");
    EXPECT_TRUE(r.ended);
    EXPECT_NE(r.printed.find("Host_Error: mod_numknown == MAX_MOD_KNOWN\n"), std::string::npos) << r.printed;
    EXPECT_EQ(mod_numknown, MAX_MOD_KNOWN);
    EXPECT_NE(mesh->cache.data, nullptr);  // until the level changes

    Mod_ClearAll();
    EXPECT_EQ(mod_numknown, 0);
    EXPECT_EQ(mesh->cache.data, nullptr);
    r = ModelEnv_CatchLoad("maps/door.bsp");
    EXPECT_FALSE(r.ended) << r.printed;
    EXPECT_EQ(mod_numknown, 2);  // the map and "*1"
    EXPECT_EQ(Mod_ForName("progs/cube.mdl", 1)->kind, MOD_ALIAS);
    // Without an overflow a clear forgets nothing.
    Mod_ClearAll();
    EXPECT_EQ(mod_numknown, 3);
}

// A map whose inline records do not fit is refused before any of them is
// filled: the map's record and the one inline record that fitted hold
// nothing, and the hunk is back where the load began.
TEST(ModelTable, AMapWhoseInlineModelsDoNotFitLeavesNothing) {
    ModelScratch scratch;
    BspMapSpec spec = BspDoorRoom();
    spec.submodels.push_back(spec.submodels[0]);  // "*1" and "*2"
    spec.submodels[1].brushes[0].box.mins[1] = 128;
    spec.submodels[1].brushes[0].box.maxs[1] = 192;
    scratch.Put("maps/doors.bsp", BspBuild(spec));
    FillTable(MAX_MOD_KNOWN - 2);
    model_t *map = Mod_lookupName("maps/doors.bsp");
    int mark = Hunk_LowMark();
    CaughtLoad r = ModelEnv_CatchLoad("maps/doors.bsp");
    EXPECT_TRUE(r.ended);
    EXPECT_NE(r.printed.find("Host_Error: mod_numknown == MAX_MOD_KNOWN\n"), std::string::npos) << r.printed;
    EXPECT_TRUE(ModelEnv_HoldsNothing(map));
    ASSERT_EQ(mod_numknown, MAX_MOD_KNOWN);
    EXPECT_STREQ(mod_knownmodels[MAX_MOD_KNOWN - 1].name, "*1");
    EXPECT_TRUE(ModelEnv_HoldsNothing(&mod_knownmodels[MAX_MOD_KNOWN - 1]));
    EXPECT_EQ(Hunk_LowMark(), mark);
}

// A record read again after its file changed kind (another game directory,
// a pack with a file named like an inline model) keeps no data of the old
// kind: no sprite pointer handed to the cache as a mesh block, no mesh
// block lost under a map's copy, no sprite read as a mesh.
TEST(ModelTable, ARecordWhoseFileChangedKindKeepsNothingOfTheOld) {
    ModelScratch scratch;
    SpriteSpec sprite;
    SpriteFrame f;
    f.images = {SpriteCentredImage(8, 8, 3)};
    sprite.frames = {f};
    std::vector<uint8_t> mesh = AliasWrite(AliasCube()), spr = SpriteWrite(sprite);

    scratch.Put("progs/x.mdl", spr);
    EXPECT_EQ(Mod_ForName("progs/x.mdl", 1)->kind, MOD_SPRITE);
    Mod_ClearAll();
    scratch.Put("progs/x.mdl", mesh);
    CaughtLoad r = ModelEnv_CatchLoad("progs/x.mdl");
    EXPECT_FALSE(r.ended) << r.printed;
    model_t *x = Mod_ForName("progs/x.mdl", 1);
    EXPECT_EQ(x->kind, MOD_ALIAS);
    EXPECT_EQ(static_cast<alias_header_t *>(Mod_Extradata(x))->numverts, 8);

    // Evicted, then read back as a sprite: the caller wanted a mesh.
    Cache_Flush_f();
    scratch.Put("progs/x.mdl", spr);
    static model_t *held;
    held = x;
    bool ended = false;
    std::string printed = ClientEnv_Catch([] { Mod_Extradata(held); }, &ended);
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("Host_Error: Mod_Extradata: progs/x.mdl is no longer a mesh\n"), std::string::npos)
        << printed;

    // A mesh under the name of the map's first inline model.
    scratch.Put("*1", mesh);
    model_t *inline1 = Mod_ForName("*1", 1);
    ASSERT_NE(inline1->cache.data, nullptr);
    scratch.Put("maps/door.bsp", BspBuild(BspDoorRoom()));
    model_t *map = Mod_ForName("maps/door.bsp", 1);
    EXPECT_EQ(inline1->kind, MOD_BRUSH);
    EXPECT_EQ(inline1->nodes, map->nodes);
    EXPECT_EQ(inline1->cache.data, nullptr);
    Cache_Flush_f();  // every block still has its owner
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

model_t *point_model;
void PointInLeaf() {
    const float p[3] = {0, 0, 0};
    Mod_PointInLeaf(p, point_model);
}

// A map file that holds a mesh is loaded as one, and has no nodes to look a
// point up in: that ends the game it was loaded for, as no model at all does.
TEST(ModelTable, PointInLeafRefusesModelsWithoutNodes) {
    ModelScratch scratch;
    scratch.Put("maps/mesh.bsp", AliasWrite(AliasCube()));
    cls.conn_state = CONN_DISCONNECTED;  // a client runs: Host_Error returns to it
    model_t *mesh = Mod_ForName("maps/mesh.bsp", 1);
    for (model_t *m : {static_cast<model_t *>(nullptr), Mod_lookupName("maps/none.bsp"), mesh}) {
        point_model = m;
        bool ended = false;
        std::string printed = ClientEnv_Catch(PointInLeaf, &ended);
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find("Host_Error: Mod_PointInLeaf: bad model\n"), std::string::npos) << printed;
    }
}

// ------------------------------------------------------ refused loads

SpriteFrame SpriteSingle(int width, int height) {
    SpriteFrame f;
    f.images = {SpriteCentredImage(width, height, 3)};
    return f;
}

// Wide images as the table's 16-bit sizes allow them, or one texel wider.
std::vector<uint8_t> WideMesh(int width) {
    AliasModelSpec m = AliasCube();
    m.skinwidth = width;
    m.skinheight = 1;
    m.skins = {AliasPlainSkin(width, 1, 40, 40)};
    return AliasWrite(m);
}
std::vector<uint8_t> WideSprite(int width) {
    SpriteSpec s;
    s.frames = {SpriteSingle(4, 4), SpriteSingle(width, 1)};
    return SpriteWrite(s);
}
std::vector<uint8_t> WideSpriteGroup(int width) {
    SpriteSpec s;
    SpriteFrame group;
    group.group = true;
    group.intervals = {0.1f, 0.2f};
    group.images = {SpriteCentredImage(4, 4, 1), SpriteCentredImage(1, width, 2)};
    s.frames = {SpriteSingle(4, 4), group};
    return SpriteWrite(s);
}

const char *refused_name;
void LoadRefused() { Mod_ForName(refused_name, 0); }

// A load refused half-way ends the game and leaves the record as if it had
// never loaded: no pointer into the hunk space the load had used, which is
// released again, so the next load of the name (and the next level) starts
// clean. The largest size the table keeps loads.
TEST(ModelTable, ARefusedLoadEndsTheGameAndLeavesTheRecordUnloaded) {
    struct Case {
        const char *name;
        std::vector<uint8_t> (*file)(int width);
        int kind;
        const char *message;
    } cases[] = {
        {"progs/wide.mdl", WideMesh, MOD_ALIAS, "model progs/wide.mdl has a skin wider than 32767"},
        {"progs/wide.spr", WideSprite, MOD_SPRITE,
         "Mod_LoadSpriteModel: progs/wide.spr has a frame wider or taller than 32767"},
        {"progs/tall.spr", WideSpriteGroup, MOD_SPRITE,
         "Mod_LoadSpriteModel: progs/tall.spr has a frame wider or taller than 32767"},
    };
    CoreScratch scratch;
    for (const Case &c : cases) WriteFileBytes(scratch.game() + "/" + c.name, c.file(32767));
    scratch.StartFileSystem();
    ClientEnv_Init();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        model_t *m = Mod_ForName(c.name, 1);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(m->kind, c.kind);
        // A new level: the sprite is marked for reloading, the mesh dropped
        // from the cache, so both read their file again.
        Mod_ClearAll();
        Cache_Flush_f();

        WriteFileBytes(scratch.game() + "/" + c.name, c.file(32768));
        int mark = Hunk_LowMark();
        refused_name = c.name;
        bool ended = false;
        std::string printed = ClientEnv_Catch(LoadRefused, &ended);
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find(std::string("Host_Error: ") + c.message + "\n"), std::string::npos) << printed;
        EXPECT_EQ(m->loadneeded, 1);
        EXPECT_EQ(m->cache.data, nullptr);
        EXPECT_EQ(Hunk_LowMark(), mark);

        WriteFileBytes(scratch.game() + "/" + c.name, c.file(32767));
        testing::internal::CaptureStdout();
        EXPECT_EQ(Mod_ForName(c.name, 1), m);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(m->loadneeded, 0);
        EXPECT_EQ(m->kind, c.kind);
        EXPECT_NE(Mod_Extradata(m), nullptr);
    }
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
