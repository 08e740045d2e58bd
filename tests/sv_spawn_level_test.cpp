// Level spawning: the per-level record, precache tables, the world and its
// inline models, the map's entities, skill and game-mode rules, baselines,
// and the failures of a missing or unusable map.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/keys.h"
#include "core/host.h"
#include "core/zone.h"
#include "lib/alias.h"
#include "lib/bytes.h"
#include "lib/sample_game.h"
#include "models/model.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/protocol.h"
#include "server/server.h"
#include "support/display.h"
#include "support/engine_run.h"
#include "support/sv_env.h"
#include "support/test_client.h"
#include "support/world_env.h"
#include "ui/screen.h"

namespace {

std::string Str(string_t s) { return PR_GetString(s); }

TEST(SpawnServer, SampleLevelFillsTheRecordTablesAndEntities) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame(), 2);
    Cvar_Set("developer", "1");
    scr_center_time_left = 3;
    svs.changelevel_issued = 1;
    std::string out;
    ASSERT_TRUE(SvEnv_Spawn("start", &out));

    EXPECT_NE(out.find("SpawnServer: start\n"), std::string::npos) << out;
    EXPECT_NE(out.find("worldspawn: The Sample Hall\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Server spawned.\n"), std::string::npos) << out;
    EXPECT_LT(out.find("worldspawn:"), out.find("Server spawned."));
    EXPECT_EQ(scr_center_time_left, 0);
    EXPECT_EQ(svs.changelevel_issued, 0);

    EXPECT_EQ(sv.active, 1);
    EXPECT_EQ(sv.state, SS_ACTIVE);
    EXPECT_EQ(sv.paused, 0);
    EXPECT_DOUBLE_EQ(sv.time, 1.2);  // 1.0 at the start, then two settle frames of 0.1 s
    EXPECT_STREQ(sv.name, "start");
    EXPECT_STREQ(sv.model_name, "maps/start.bsp");
    EXPECT_EQ(sv.max_edicts, 600);

    // Slot 0 empty, then the map, its inline models and what the spawn functions asked for.
    std::vector<std::string> models = SvEnv_SampleModels();
    EXPECT_STREQ(sv.model_precache[0], "");
    for (size_t i = 0; i < models.size(); i++) EXPECT_EQ(sv.model_precache[i + 1], models[i]) << i;
    EXPECT_EQ(sv.model_precache[models.size() + 1], nullptr);
    EXPECT_EQ(sv.models[0], nullptr);
    EXPECT_EQ(sv.models[1], sv.worldmodel);
    ASSERT_NE(sv.models[2], nullptr);
    EXPECT_STREQ(sv.models[2]->name, "*1");
    int player_model = SvEnv_SampleModelIndex(SAMPLE_PLAYER_MODEL);
    ASSERT_NE(sv.models[player_model], nullptr);
    EXPECT_EQ(sv.models[player_model]->kind, MOD_ALIAS);
    int lamp = SvEnv_SampleModelIndex(SAMPLE_LAMP_SPRITE);
    ASSERT_NE(sv.models[lamp], nullptr);
    EXPECT_EQ(sv.models[lamp]->kind, MOD_SPRITE);
    std::vector<std::string> sounds = SvEnv_SampleSounds();
    EXPECT_STREQ(sv.sound_precache[0], "");
    for (size_t i = 0; i < sounds.size(); i++) EXPECT_EQ(sv.sound_precache[i + 1], sounds[i]) << i;
    EXPECT_EQ(sv.sound_precache[sounds.size() + 1], nullptr);
    EXPECT_STREQ(sv.lightstyles[0], "m");

    // The world, two client records, the player start, the door, the lift,
    // the exit, three pick-ups, the drone and the lamps: each went out with
    // the level as a static entity and was freed, so the next took its place.
    ASSERT_EQ(sv.num_edicts, 12);
    EXPECT_EQ(EDICT_NUM(11)->free, 1);
    edict_t *world = EDICT_NUM(0);
    EXPECT_EQ(world->free, 0);
    EXPECT_EQ(Str(world->v.model), "maps/start.bsp");
    EXPECT_EQ(world->v.model_index, 1);
    EXPECT_EQ(world->v.solid, SOLID_BSP);
    EXPECT_EQ(world->v.movetype, MOVETYPE_PUSH);
    EXPECT_EQ(Str(world->v.classname), "worldspawn");
    EXPECT_EQ(Str(world->v.message), "The Sample Hall");
    for (int i = 0; i < 2; i++) EXPECT_EQ(svs.clients[i].edict, EDICT_NUM(i + 1)) << i;

    edict_t *start = EDICT_NUM(3);
    EXPECT_EQ(Str(start->v.classname), "info_player_start");
    EXPECT_EQ(start->v.origin[1], 192);
    EXPECT_EQ(start->v.angles[1], SAMPLE_START_YAW);

    edict_t *door = EDICT_NUM(4);
    EXPECT_EQ(Str(door->v.classname), "func_door");
    EXPECT_EQ(door->v.model_index, 2);
    EXPECT_EQ(Str(door->v.model), "*1");
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(door->v.mins[i], sv.models[2]->mins[i]) << i;
        EXPECT_EQ(door->v.size[i], sv.models[2]->maxs[i] - sv.models[2]->mins[i]) << i;
    }
    EXPECT_EQ(door->v.solid, SOLID_BSP);

    EXPECT_EQ(Str(pr_global_struct->map_name), "start");
    EXPECT_EQ(pr_global_struct->deathmatch_mode, 1);  // two slots: the host set deathmatch
    EXPECT_EQ(pr_global_struct->coop_mode, 0);
}

// What a client makes of a written buffer.
TestClient Decoded(const sizebuf_t &buf) {
    TestClient c;
    c.auto_signon = false;
    c.Decode(buf.data, buf.cur_size);
    return c;
}

TEST(SpawnServer, BaselinesCoverTheWorldClientsAndModelledEntities) {
    CoreScratch scratch;
    SvEnvGame game = SvEnv_SampleGame();
    // A second start spot with a frame and skin but no model gets no baseline.
    game.maps[0].second.entities +=
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"32 32 24\"\n\"frame\" \"2\"\n}\n";
    SvEnv_Init(scratch, game, 2);
    ASSERT_TRUE(SvEnv_Spawn("start"));

    TestClient c = Decoded(sv.signon);
    EXPECT_EQ(c.error, "");
    // entity -> model, frame, colormap: the world, both client records (the
    // player model in their own colours), the door, the lift, the pick-ups
    // and the drone; the start spots and the exit's trigger have no model.
    const int player = SvEnv_SampleModelIndex(SAMPLE_PLAYER_MODEL);
    const int health = SvEnv_SampleModelIndex(SAMPLE_HEALTH_MODEL), shells = SvEnv_SampleModelIndex(SAMPLE_SHELLS_MODEL);
    const std::map<int, std::array<int, 3>> expected = {
        {0, {1, 0, 0}},      {1, {player, 0, 1}}, {2, {player, 0, 2}}, {4, {2, 0, 0}},
        {5, {3, 0, 0}},      {7, {health, 0, 0}}, {8, {shells, 0, 0}}, {9, {shells, 0, 0}},
        {10, {SvEnv_SampleModelIndex(SAMPLE_DRONE_MODEL), 0, 0}}};
    ASSERT_EQ(c.baselines.size(), expected.size());
    for (const auto &[entity, e] : expected) {
        ASSERT_EQ(c.baselines.count(entity), 1u) << entity;
        const TestEntityState &b = c.baselines[entity];
        EXPECT_EQ(b.model, e[0]) << entity;
        EXPECT_EQ(b.frame, e[1]) << entity;
        EXPECT_EQ(b.colormap, e[2]) << entity;
        EXPECT_EQ(EDICT_NUM(entity)->baseline.modelindex, e[0]);
        EXPECT_EQ(EDICT_NUM(entity)->baseline.effects, 0);
    }
    EXPECT_EQ(c.baselines[2].origin[0], 0);
}

TEST(SpawnServer, SkillIsRoundedAndClampedAndCoopTurnsDeathmatchOff) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame());
    struct Case {
        const char *skill;
        int current;
    } cases[] = {{"2.6", 3}, {"-1", 0}, {"1.4", 1}, {"7", 3}, {"0.5", 1}};
    for (const Case &c : cases) {
        Cvar_Set("skill", c.skill);
        ASSERT_TRUE(SvEnv_Spawn("start"));
        EXPECT_EQ(current_skill, c.current) << c.skill;
        EXPECT_EQ(skill.value, c.current) << c.skill;
    }

    Cvar_Set("coop", "1");
    Cvar_Set("deathmatch", "1");
    ASSERT_TRUE(SvEnv_Spawn("start"));
    EXPECT_EQ(deathmatch.value, 0);
    EXPECT_EQ(pr_global_struct->coop_mode, 1);
    EXPECT_EQ(pr_global_struct->deathmatch_mode, 0);
}

TEST(SpawnServer, EmptyHostnameBecomesUnnamed) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame());
    Cvar_Set("hostname", "");
    ASSERT_TRUE(SvEnv_Spawn("start"));
    EXPECT_STREQ(hostname.string, "UNNAMED");
}

TEST(SpawnServer, MissingOrOverlongMapLeavesNoLevelRunning) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame());
    ASSERT_TRUE(SvEnv_Spawn("start"));
    ASSERT_EQ(sv.active, 1);

    std::string out;
    ASSERT_TRUE(SvEnv_Spawn("nosuch", &out));
    EXPECT_NE(out.find("Couldn't spawn server maps/nosuch.bsp\n"), std::string::npos) << out;
    EXPECT_EQ(sv.active, 0);

    // The record keeps 63 characters: a longer name is not cut down to
    // another file's, it is simply not found.
    std::string longname(60, 'a');
    out.clear();
    ASSERT_TRUE(SvEnv_Spawn(longname, &out));
    EXPECT_NE(out.find("Couldn't spawn server maps/" + longname + ".bsp\n"), std::string::npos) << out;
    EXPECT_EQ(sv.active, 0);

    // The level can be spawned again afterwards.
    ASSERT_TRUE(SvEnv_Spawn("start"));
    EXPECT_EQ(sv.active, 1);
}

TEST(SpawnServer, EveryInlineModelFollowsTheMap) {
    CoreScratch scratch;
    SvEnvGame game = SvEnv_SampleGame();
    BspMapSpec &m = game.maps[0].second;
    // Five submodels: the world and four doors.
    m.submodels.clear();
    for (int i = 0; i < 4; i++) {
        BspSubmodel door;
        BspBrush b;
        b.box = {{16 + 48.0f * i, 200, 0}, {48 + 48.0f * i, 232, 64}};
        door.brushes = {b};
        m.submodels.push_back(door);
    }
    SvEnv_Init(scratch, game);
    ASSERT_TRUE(SvEnv_Spawn("start"));
    ASSERT_EQ(sv.worldmodel->numsubmodels, 5);
    for (int i = 1; i <= 4; i++) {
        EXPECT_STREQ(sv.model_precache[1 + i], ("*" + std::to_string(i)).c_str());
        ASSERT_NE(sv.models[1 + i], nullptr);
        EXPECT_STREQ(sv.models[1 + i]->name, ("*" + std::to_string(i)).c_str());
    }
    EXPECT_STREQ(sv.model_precache[6], "progs/player.mdl");
}

TEST(SpawnServer, MapWithMoreInlineModelsThanModelIndexesIsRefused) {
    CoreScratch scratch;
    SvEnvGame game = SvEnv_SampleGame();
    BspMapSpec m = BspBoxRoom({{0, 0, 0}, {1024, 1024, 128}});
    m.vis = BspVis::None;
    // 255 doors and the world: one more than the 255 indexes after slot 0.
    for (int i = 0; i < 255; i++) {
        BspSubmodel door;
        BspBrush b;
        float x = 8 + float(i % 16) * 60, y = 8 + float(i / 16) * 60;
        b.box = {{x, y, 0}, {x + 16, y + 16, 32}};
        door.brushes = {b};
        m.submodels.push_back(door);
    }
    m.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    game.maps.push_back({"crowded", m});
    SvEnv_Init(scratch, game);
    std::string out;
    EXPECT_FALSE(SvEnv_Spawn("crowded", &out));
    EXPECT_NE(out.find("SV_SpawnServer: maps/crowded.bsp has 256 inline models"), std::string::npos) << out;
    EXPECT_EQ(sv.active, 0);
    // The next level is fine.
    ASSERT_TRUE(SvEnv_Spawn("start"));
    EXPECT_EQ(sv.active, 1);
}

TEST(SpawnServer, ProgramWithoutThePlayerModelEndsItsGameAtTheBaselines) {
    CoreScratch scratch;
    ProgsBuilder b;
    b.begin_function("worldspawn");
    b.end_function();
    b.begin_function("info_player_start");
    b.end_function();
    b.begin_function("func_door");
    b.end_function();
    b.entry(PR_GLOBAL_WORD(start_frame_fn), b.begin_function("StartFrame"));
    b.end_function();
    SvEnvGame game = SvEnv_SampleGame();
    game.progs = b.build();
    SvEnv_Init(scratch, game);
    std::string out;
    EXPECT_FALSE(SvEnv_Spawn("start", &out));
    EXPECT_NE(out.find("Host_Error: SV_ModelIndex: model progs/player.mdl not precached\n"), std::string::npos)
        << out;
    EXPECT_EQ(sv.active, 0);
}

// The commands that read the program and the entity records while no level
// runs, and what each says then.
void ExpectNoLevelCommandsSafe() {
    std::string out = SvEnv_Command("edict 1\nedicts\nedictcount\nprofile\nsave s0\n");
    for (const char *line : {"Bad edict number\n", "0 entities\n", "num_edicts:  0\n", "Not playing a local game.\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

// A mod's program that the loader refuses (or a game directory without one)
// ends the attempt to start the level: the level before it is gone, nothing
// reads the refused file, and the next spawn with a good program runs.
TEST(SpawnServer, ARefusedProgramEndsOnlyThatSpawn) {
    CoreScratch scratch;
    SvEnvGame game = SvEnv_SampleGame();
    SvEnv_Init(scratch, game);
    const std::string path = scratch.game() + "/progs.dat";
    auto with_word = [&](int word, int32_t value) {
        ByteBuffer b;
        b.bytes(game.progs);
        b.put32(size_t(word) * 4, value);
        return b.data;
    };
    struct Case {
        const char *what;
        std::vector<uint8_t> file;  // empty: no progs.dat at all
        const char *message;
    } cases[] = {
        {"missing", {}, "Host_Error: PR_LoadProgs: couldn't load progs.dat\n"},
        {"version", with_word(0, 7), "Host_Error: progs.dat has wrong version number (7 should be 6)\n"},
        {"system variables", with_word(1, 5926),
         "Host_Error: progs.dat system vars have been modified, progdefs is out of date\n"},
        {"globals over the header", with_word(12, 0), "Host_Error: PR_LoadProgs: header and globals overlap\n"},
        {"cut short", std::vector<uint8_t>(game.progs.begin(), game.progs.begin() + 200),
         "lies outside progs.dat\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SvEnv_Spawn("start"));
        if (c.file.empty())
            ASSERT_EQ(remove(path.c_str()), 0);
        else
            ASSERT_TRUE(WriteFileBytes(path, c.file));
        std::string out;
        EXPECT_FALSE(SvEnv_Spawn("start", &out));
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(sv.active, 0);
        EXPECT_EQ(progs, nullptr);
        EXPECT_EQ(pr_global_struct, nullptr);
        ExpectNoLevelCommandsSafe();

        ASSERT_TRUE(WriteFileBytes(path, game.progs));
        ASSERT_TRUE(SvEnv_Spawn("start"));
        EXPECT_EQ(sv.active, 1);
        EXPECT_NE(ED_LookupFunction("worldspawn"), nullptr);
    }
}

// Once the level's memory is released (a new connection or a demo resets the
// client while no local level runs), the next level's data takes that memory:
// nothing may still read the program that lived there.
TEST(SpawnServer, ReleasedLevelMemoryTakesTheProgramWithIt) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame());
    ASSERT_TRUE(SvEnv_Spawn("start"));
    ASSERT_NE(SvEnv_Command("profile\n"), "");
    SvEnv_Command("disconnect\n");
    Host_ClearMemory();
    // Whatever loads next lies where the program's tables were.
    void *next = Hunk_AllocName(1 << 20, "next");
    memset(next, 0x7f, 1 << 20);
    EXPECT_EQ(progs, nullptr);
    EXPECT_EQ(pr_globals, nullptr);
    EXPECT_EQ(SvEnv_Command("profile\n"), "");
    ExpectNoLevelCommandsSafe();
    ASSERT_TRUE(SvEnv_Spawn("start"));
}

// The sample hall with 520 more entities that show a model: their baselines
// alone need more than the signon holds.
BspMapSpec CrowdedSampleMap() {
    BspMapSpec crowded = SampleMap();
    for (int i = 0; i < 520; i++)
        crowded.entities += "{\n\"classname\" \"info_player_start\"\n\"origin\" \"64 64 24\"\n\"model\" \"" +
                            std::string(SAMPLE_PLAYER_MODEL) + "\"\n\"model_index\" \"1\"\n}\n";
    return crowded;
}

// Map data the spawn cannot use ends its game; the next map still starts.
TEST(SpawnServer, MoreModelledEntitiesThanTheSignonHoldsEndTheGame) {
    CoreScratch scratch;
    SvEnvGame game = SvEnv_SampleGame();
    game.maps.push_back({"crowded", CrowdedSampleMap()});
    SvEnv_Init(scratch, game);
    std::string out;
    EXPECT_FALSE(SvEnv_Spawn("crowded", &out));
    EXPECT_NE(out.find("Host_Error: SZ_GetSpace: overflow without allowoverflow set\n"), std::string::npos) << out;
    EXPECT_LE(sv.signon.cur_size, sv.signon.max_size);
    ASSERT_TRUE(SvEnv_Spawn("start"));
}

TEST(SpawnServer, EachSpawnStartsFromTheSameMemoryAndAFreshRecord) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame());
    ASSERT_TRUE(SvEnv_Spawn("start"));
    int mark = Hunk_LowMark();
    EDICT_NUM(3)->v.health = 55;
    sv.paused = 1;
    ASSERT_TRUE(SvEnv_Spawn("start"));
    EXPECT_EQ(Hunk_LowMark(), mark);
    EXPECT_EQ(EDICT_NUM(3)->v.health, 0);
    EXPECT_EQ(sv.paused, 0);
    EXPECT_EQ(sv.num_edicts, 11);
}

TEST(SpawnServer, SaveSpawnparmsAsksTheProgramForEveryActiveSlot) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame(), 3);
    ASSERT_TRUE(SvEnv_Spawn("start"));
    svs.clients[0].active = 1;
    svs.clients[2].active = 1;
    EDICT_NUM(1)->v.health = 61;
    EDICT_NUM(2)->v.health = 62;
    EDICT_NUM(3)->v.health = 63;
    svs.clients[1].spawn_parms[0] = -5;
    pr_global_struct->server_flags = 6.9f;
    SV_SaveSpawnparms();
    EXPECT_EQ(svs.serverflags, 6);
    EXPECT_EQ(svs.clients[0].spawn_parms[0], 61);
    EXPECT_EQ(svs.clients[1].spawn_parms[0], -5);  // not active: untouched
    EXPECT_EQ(svs.clients[2].spawn_parms[0], 63);
}

TEST(SpawnServer, MapCommandStartsANewGame) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame());
    svs.serverflags = 5;
    cls.demo_loop_index = 2;
    key_dest = KD_CONSOLE;
    SvEnv_Command("map start\n");
    EXPECT_EQ(sv.active, 1);
    EXPECT_STREQ(sv.name, "start");
    EXPECT_STREQ(cls.map_command, "map start \n");
    EXPECT_STREQ(cls.spawn_arguments, "");
    EXPECT_EQ(svs.serverflags, 0);
    EXPECT_EQ(cls.demo_loop_index, -1);
    EXPECT_EQ(key_dest, KD_GAME);

    SvEnv_Command("map start skill3 fast\n");
    EXPECT_STREQ(cls.map_command, "map start skill3 fast \n");
    EXPECT_STREQ(cls.spawn_arguments, "skill3 fast ");

    // A map that is not there leaves no level and the arguments as they were.
    std::string out = SvEnv_Command("map nosuch more\n");
    EXPECT_NE(out.find("Couldn't spawn server maps/nosuch.bsp\n"), std::string::npos) << out;
    EXPECT_EQ(sv.active, 0);
    EXPECT_STREQ(cls.spawn_arguments, "skill3 fast ");

    // A client cannot start one.
    Cmd_ExecuteString("map start", SRC_CLIENT);
    EXPECT_EQ(sv.active, 0);
}

TEST(SpawnServer, ServerVariablesAndInlineNames) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame());
    struct Case {
        cvar_t *var;
        const char *name, *value;
        int server;
    } cases[] = {
        {&sv_maxvelocity, "sv_maxvelocity", "2000", 0}, {&sv_gravity, "sv_gravity", "800", 1},
        {&sv_friction, "sv_friction", "4", 1},          {&sv_edgefriction, "edgefriction", "2", 0},
        {&sv_stopspeed, "sv_stopspeed", "100", 0},      {&sv_maxspeed, "sv_maxspeed", "320", 1},
        {&sv_accelerate, "sv_accelerate", "10", 0},     {&sv_idealpitchscale, "sv_idealpitchscale", "0.8", 0},
        {&sv_aim, "sv_aim", "0.93", 0},                 {&sv_nostep, "sv_nostep", "0", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Cvar_FindVar(c.name), c.var) << c.name;
        EXPECT_STREQ(c.var->string, c.value) << c.name;
        EXPECT_EQ(c.var->server, c.server) << c.name;
        EXPECT_EQ(c.var->archive, 0) << c.name;
    }
    EXPECT_STREQ(sv_inline_model_names[0], "*0");
    EXPECT_STREQ(sv_inline_model_names[255], "*255");
}

}  // namespace

// ------------------------------------------------------------ the real program

namespace {

std::string Waits(int frames) {
    std::string text;
    for (int i = 0; i < frames; i++) text += "wait\n";
    return text;
}

// The sample hall with one key added to the first entity of a class.
std::vector<uint8_t> SampleMapWith(const std::string &classname, const std::string &key, const std::string &value) {
    BspMapSpec map = SampleMap();
    const std::string line = "\"classname\" \"" + classname + "\"\n";
    size_t at = map.entities.find(line);
    if (at == std::string::npos) return {};
    map.entities.insert(at + line.size(), "\"" + key + "\" \"" + value + "\"\n");
    return BspBuild(map);
}

// A map whose entity text names an entity that cannot exist ends the game
// while the text is read, whether it starts a game or a level change leads to
// it, and so does a level change to a map that is not there. Map data that a
// running spawn cannot use ends it too: a world that lost its pusher move
// type or its brush model (the first trace, an item's drop to the floor, is
// then the program's run error), a model nobody precached, more baselines
// than the signon holds, and clip hulls that lead outside themselves. The
// next level then starts and connects as usual.
TEST(SpawnServerRealProgram, AFailedSpawnEndsOnlyTheGame) {
    SKIP_WITHOUT_DISPLAY();
    const std::vector<uint8_t> enemy = SampleMapWith("func_door", "enemy", "9999");
    float front[3];
    struct Case {
        const char *first, *message;
        std::vector<uint8_t> bad_map;  // "maps/bad.bsp"
    } cases[] = {
        {"map bad\n", "Host_Error: EDICT_NUM: bad number 9999 for \"enemy\"\n", enemy},
        {"map start\n" "wait\nwait\nwait\nwait\nwait\n" "changelevel bad\n",
         "Host_Error: EDICT_NUM: bad number 9999 for \"enemy\"\n", enemy},
        {"map start\n" "wait\nwait\nwait\nwait\nwait\n" "changelevel nosuch\n",
         "Couldn't spawn server maps/nosuch.bsp\n", enemy},
        {"map bad\n", "SOLID_BSP without MOVETYPE_PUSH\nHost_Error: Program error\n",
         SampleMapWith("worldspawn", "movetype", "0")},
        {"map bad\n", "MOVETYPE_PUSH with a non bsp model\nHost_Error: Program error\n",
         SampleMapWith("worldspawn", "model_index", "0")},
        {"map bad\n", "Host_Error: SV_ModelIndex: model progs/nosuch.mdl not precached\n",
         [] {
             BspMapSpec map = SampleMap();
             map.entities += "{\n\"classname\" \"info_player_start\"\n\"model\" \"progs/nosuch.mdl\"\n"
                             "\"model_index\" \"9\"\n}\n";
             return BspBuild(map);
         }()},
        {"map bad\n", "Host_Error: SZ_GetSpace: overflow without allowoverflow set\n", BspBuild(CrowdedSampleMap())},
        {"map bad\n", "SV_RecursiveHullCheck: bad node number\nHost_Error: Program error\n",
         BspWrite(WorldEnv_MisdirectedHulls(SampleMap(), front))},
        {"map bad\n", "Host_Error: SV_SpawnServer: maps/bad.bsp is not a level\n", AliasWrite(AliasCube())},
        {"map start\n" "wait\nwait\nwait\nwait\nwait\n" "changelevel bad\n",
         "Host_Error: SV_SpawnServer: maps/bad.bsp is not a level\n", AliasWrite(AliasCube())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + c.message);
        ASSERT_FALSE(c.bad_map.empty());
        ScratchDir scratch;
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
        ASSERT_TRUE(WriteFileBytes(scratch.sub("game/vk1/maps/bad.bsp"), c.bad_map));
        std::string script = std::string(c.first) + Waits(5) + "map start\n" + Waits(40) + "toggleconsole\nstatus\nquit\n";
        std::ofstream(scratch.sub("game/vk1/autoexec.cfg")) << script;
        EngineResult r = RunEngine(scratch, {"-basedir", scratch.sub("game")});
        // Each row stands alone: a fatal one does not hide the rows after it.
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        size_t error = r.out.find(c.message);
        EXPECT_NE(error, std::string::npos) << r.out;
        if (r.status != 0 || error == std::string::npos) continue;
        size_t status = r.out.find("map:     start\nplayers: 1 active (1 max)", error);
        EXPECT_NE(status, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("connect failed"), std::string::npos) << r.out;
    }
}

// A game program the loader refuses, from a mod's directory or written over
// the one the game ran with, ends each attempt to start a level; meanwhile
// the commands that read the program or the entity records find none, and
// the program keeps running until it is told to quit.
TEST(SpawnServerRealProgram, ARefusedProgramEndsOnlyTheAttempt) {
    SKIP_WITHOUT_DISPLAY();
    ProgsBuilder old;
    old.version = 7;
    struct Case {
        std::vector<std::string> args;
        const char *first, *message;
    } cases[] = {
        {{"-game", "mod"}, "map start\n", "Host_Error: progs.dat has wrong version number (7 should be 6)\n"},
        // A saved game's text read as a program: the version is its first four bytes.
        {{}, "map start\n" "wait\nwait\nwait\nwait\nwait\n" "save progs.dat\nmap start\n",
         "Host_Error: progs.dat has wrong version number ("},
        // The same on a level change, with the player connected and carried over.
        {{}, "map start\n" "wait\nwait\nwait\nwait\nwait\n" "save progs.dat\nchangelevel start\n",
         "Host_Error: progs.dat has wrong version number ("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        ScratchDir scratch;
        ASSERT_TRUE(WriteSampleGameTo(scratch.sub("game")));
        ASSERT_TRUE(old.write(scratch.sub("game/mod/progs.dat")));
        std::string script = std::string(c.first) + Waits(3) +
                             "edict 1\nedicts\nedictcount\nprofile\nsave s0\nmap start\n" + Waits(10) +
                             "toggleconsole\nquit\n";
        std::ofstream(scratch.sub("game/vk1/autoexec.cfg")) << script;
        std::vector<std::string> args = {"-basedir", scratch.sub("game")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EngineResult r = RunEngine(scratch, args);
        // Each row stands alone: a fatal one does not hide the rows after it.
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        size_t error = r.out.find(c.message);
        EXPECT_NE(error, std::string::npos) << r.out;
        if (r.status != 0 || error == std::string::npos) continue;
        size_t after = error + 1;
        for (const char *line :
             {"Bad edict number\n", "0 entities\n", "num_edicts:  0\n", "Not playing a local game.\n", c.message}) {
            size_t at = r.out.find(line, after);
            EXPECT_NE(at, std::string::npos) << line << r.out;
            if (at != std::string::npos) after = at + 1;
        }
    }
}

}  // namespace
