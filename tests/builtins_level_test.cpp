// Builtins that need a loaded level: model precaches that load their files,
// and the check client a monster may see.
#include <gtest/gtest.h>

#include <string>

#include "core/cvar.h"
#include "lib/alias.h"
#include "lib/bytes.h"
#include "lib/sample_game.h"
#include "models/model.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/server.h"
#include "support/builtin_call.h"
#include "support/sv_env.h"
#include "support/vm_env.h"

namespace {

// worldspawn precaches the player model and whatever names are given, in order.
std::vector<uint8_t> PrecacheProgram(const std::vector<std::string> &models, BuiltinProgram &p) {
    int precache = p.b.builtin("precache_model", 20), precache2 = p.b.builtin("precache_model2", 75);
    p.b.begin_function("worldspawn");
    p.b.call(p.b.cint(precache), {p.s("progs/player.mdl")});
    for (size_t i = 0; i < models.size(); i++) p.b.call(p.b.cint(i % 2 ? precache2 : precache), {p.s(models[i])});
    p.b.end_function();
    for (const char *name : {"info_player_start", "func_door"}) {
        p.b.begin_function(name);
        p.b.end_function();
    }
    // The settle frames of the spawn run the frame's entry point.
    p.b.entry(PR_GLOBAL_WORD(start_frame_fn), p.b.begin_function("StartFrame"));
    p.b.end_function();
    return p.b.build();
}

TEST(BuiltinLevel, ModelPrecacheLoadsEachNewNameOnce) {
    CoreScratch scratch;
    SvEnvGame game = SvEnv_SampleGame();
    BuiltinProgram p;
    game.progs = PrecacheProgram({"progs/torch.mdl", "progs/player.mdl", "progs/torch.mdl", "*1"}, p);
    game.maps = {{"start", BspDoorRoom()}};  // one inline model
    game.files = {{"progs/torch.mdl", AliasWrite(AliasCube())}};
    SvEnv_Init(scratch, game);
    ASSERT_TRUE(SvEnv_Spawn("start"));
    const char *expected[] = {"", "maps/start.bsp", "*1", "progs/player.mdl", "progs/torch.mdl"};
    for (int i = 0; i < 5; i++) EXPECT_STREQ(sv.model_precache[i], expected[i]) << i;
    EXPECT_EQ(sv.model_precache[5], nullptr);
    ASSERT_NE(sv.models[4], nullptr);
    EXPECT_EQ(sv.models[4]->kind, MOD_ALIAS);
    EXPECT_STREQ(sv.models[4]->name, "progs/torch.mdl");
}

// A program that precaches a missing model ends its own game, not the
// program; the level spawns once the file is there.
TEST(BuiltinLevel, ModelPrecacheOfAMissingFileEndsTheGame) {
    CoreScratch scratch;
    SvEnvGame game = SvEnv_SampleGame();
    BuiltinProgram p;
    game.progs = PrecacheProgram({"progs/none.mdl"}, p);
    SvEnv_Init(scratch, game);
    std::string printed;
    EXPECT_FALSE(SvEnv_Spawn("start", &printed));
    EXPECT_NE(printed.find("Host_Error: Mod_NumForName: progs/none.mdl not found\n"), std::string::npos) << printed;
    EXPECT_FALSE(sv.active);
    WriteFileBytes(scratch.game() + "/progs/none.mdl", AliasWrite(AliasCube()));
    EXPECT_TRUE(SvEnv_Spawn("start"));
}

// A level whose worldspawn does what the variable "scratch1" asks: 1 starts
// a sound at volume 2, 2 and 4 write 400 longs to message destination
// mode - 2: the broadcast, or the reliable broadcast to all clients. Each
// map start loads the program afresh.
std::vector<uint8_t> HostileWorldspawn() {
    BuiltinProgram p;
    ProgsBuilder &b = p.b;
    int precache = b.builtin("precache_model", 20), cvar = b.builtin("cvar", 45);
    int sound = b.builtin("sound", 8), write_long = b.builtin("WriteLong", 55);
    int mode = b.global("mode", PTYPE_FLOAT), test = b.temp(), count = b.global("count", PTYPE_FLOAT);
    b.begin_function("worldspawn");
    b.call(b.cint(precache), {p.s("progs/player.mdl")});
    b.call(b.cint(cvar), {p.s("scratch1")});
    b.op(OP_STORE_F, OFS_RETURN, mode);
    b.op(OP_EQ_F, mode, b.cfloat(1), test);
    b.jump_ifnot(test, "writes");
    b.call(b.cint(sound), {p.raw(0), p.f(1), p.s("x.wav"), p.f(2), p.f(1)});
    b.label("writes");
    b.op(OP_SUB_F, mode, b.cfloat(2), test);
    b.op(OP_GE, test, b.cfloat(0), count);
    b.jump_ifnot(count, "done");
    b.op(OP_STORE_F, b.cfloat(400), count);
    b.label("top");
    b.call(b.cint(write_long), {{test, 1}, p.f(7)});
    b.op(OP_SUB_F, count, b.cfloat(1), count);
    b.jump_if(count, "top");
    b.label("done");
    b.end_function();
    b.begin_function("info_player_start");
    b.end_function();
    b.entry(PR_GLOBAL_WORD(start_frame_fn), b.begin_function("StartFrame"));
    b.end_function();
    return b.build();
}

// What the program gets wrong ends its game, or is dropped, and the next map
// start runs as if nothing had happened.
TEST(BuiltinLevel, AProgramsBadSoundsAndWritesEndOnlyItsGame) {
    CoreScratch scratch;
    SvEnvGame game = SvEnv_SampleGame();
    game.progs = HostileWorldspawn();
    SvEnv_Init(scratch, game);
    struct Case {
        const char *mode;
        bool spawns;
        const char *message;
    } cases[] = {
        {"1", false, "SV_StartSound: volume = 510\n"},
        {"0", true, nullptr},
        {"2", true, nullptr},  // the broadcast drops what does not fit
        {"4", false, "SZ_GetSpace: overflow without allowoverflow set\n"},
        {"0", true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Cvar_Set("scratch1", c.mode);
        std::string out;
        EXPECT_EQ(SvEnv_Spawn("start", &out), c.spawns) << out;
        EXPECT_EQ(sv.active != 0, c.spawns);
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
}

// Two rooms that cannot see each other; the program's "check" returns the
// check client self may see.
struct CheckClientLevel {
    BuiltinProgram p;
    int check = 0;

    explicit CheckClientLevel(CoreScratch &scratch, int maxclients) {
        SvEnvGame game;
        check = p.call(17);
        game.progs = PrecacheProgram({}, p);
        game.maps = {{"rooms", BspTwoRooms()}};
        SvEnv_Init(scratch, game, maxclients);
        EXPECT_TRUE(SvEnv_Spawn("rooms"));
    }
    static void Place(edict_t *e, float x, float y) {
        e->v.origin[0] = x;
        e->v.origin[1] = y;
        e->v.origin[2] = 24;
        e->v.health = 100;
    }
    edict_t *Run() {
        EXPECT_TRUE(VmEnv_Execute(check));
        return PROG_TO_EDICT(VmEnv_Int(p.result));
    }
};

TEST(BuiltinLevel, CheckClientRotatesEveryTenthOfASecond) {
    CoreScratch scratch;
    CheckClientLevel level(scratch, 3);
    edict_t *in_a = EDICT_NUM(1), *in_b = EDICT_NUM(2), *dead = EDICT_NUM(3);
    CheckClientLevel::Place(in_a, 128, 128);
    CheckClientLevel::Place(in_b, 640, 640);
    CheckClientLevel::Place(dead, 100, 100);
    dead->v.health = 0;
    edict_t *monster = ED_Alloc();
    CheckClientLevel::Place(monster, 64, 64);
    pr_global_struct->self_entity = EDICT_TO_PROG(monster);

    // The first pick after client 1 is client 2, in the other room.
    sv.time = 2.0;
    EXPECT_EQ(level.Run(), sv.edicts);
    EXPECT_EQ(sv.check_client, 2);
    sv.time = 2.05;  // within a tenth of a second: the same client
    EXPECT_EQ(level.Run(), sv.edicts);
    EXPECT_EQ(sv.check_client, 2);
    // The dead client 3 is passed over: back to client 1, in the monster's room.
    sv.time = 2.1;
    EXPECT_EQ(level.Run(), in_a);
    EXPECT_EQ(sv.check_client, 1);

    // Clients that cannot be targeted are passed over too.
    in_b->v.flags = 0x80;
    sv.time = 2.3;
    EXPECT_EQ(level.Run(), in_a);
    EXPECT_EQ(sv.check_client, 1);

    // Nobody else qualifies: the last check client is kept whatever its state.
    in_a->v.health = -5;
    sv.time = 2.5;
    EXPECT_EQ(level.Run(), sv.edicts);
    EXPECT_EQ(sv.check_client, 1);
}

TEST(BuiltinLevel, WithOneClientThatClientIsAlwaysChecked) {
    CoreScratch scratch;
    CheckClientLevel level(scratch, 1);
    edict_t *player = EDICT_NUM(1);
    CheckClientLevel::Place(player, 200, 200);
    edict_t *near = ED_Alloc(), *far = ED_Alloc();
    CheckClientLevel::Place(near, 40, 200);
    CheckClientLevel::Place(far, 700, 560);
    for (double t : {2.0, 2.2, 2.4}) {
        sv.time = t;
        pr_global_struct->self_entity = EDICT_TO_PROG(near);
        EXPECT_EQ(level.Run(), player) << t;
        pr_global_struct->self_entity = EDICT_TO_PROG(far);
        EXPECT_EQ(level.Run(), sv.edicts) << t;
        EXPECT_EQ(sv.check_client, 1);
    }
    // A monster inside the rock stands in the solid leaf, which has no bit in any row.
    edict_t *buried = ED_Alloc();
    CheckClientLevel::Place(buried, -100, -100);
    pr_global_struct->self_entity = EDICT_TO_PROG(buried);
    EXPECT_EQ(level.Run(), sv.edicts);
}

}  // namespace
