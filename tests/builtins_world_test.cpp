// Builtins that ask the collision world: traces, dropping to the floor,
// point contents, the ground test, walking and aiming, in a spawned room
// with a raised platform and a pool.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/cvar.h"
#include "core/mathlib.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/server.h"
#include "server/world.h"
#include "support/builtin_call.h"
#include "support/sv_env.h"
#include "support/vm_env.h"
#include "support/world_level.h"

namespace {

const float PLAYER_MINS[3] = {-16, -16, -24}, PLAYER_MAXS[3] = {16, 16, 32};

// Inside (0,0,0)-(512,256,192); a platform (256,0,0)-(512,256,64) and a
// pool (0,200,0)-(100,256,40).
BspMapSpec PlatformRoom() {
    BspMapSpec m = BspBoxRoom({{0, 0, 0}, {512, 256, 192}});
    BspBrush platform;
    platform.box = {{256, 0, 0}, {512, 256, 64}};
    BspBrush pool;
    pool.box = {{0, 200, 0}, {100, 256, 40}};
    pool.contents = CONTENTS_WATER;
    pool.texture = "*water";
    m.textures.push_back({"*water", 64, 64, 128});
    m.brushes = {platform, pool};
    m.inside = {{64, 64, 24}};
    return m;
}

struct WorldLevel {
    BuiltinProgram p;
    WorldLevel() {
        int precache = p.b.builtin("precache_model", 20);
        p.b.begin_function("worldspawn");
        p.b.call(p.b.cint(precache), {p.s("progs/player.mdl")});
        p.b.end_function();
        p.b.begin_function("info_player_start");
        p.b.end_function();
        p.b.entry(PR_GLOBAL_WORD(start_frame_fn), p.b.begin_function("StartFrame"));
        p.b.end_function();
    }
    void Spawn(CoreScratch &scratch) {
        SvEnvGame game;
        game.progs = p.b.build();
        game.maps = {{"platform", PlatformRoom()}};
        SvEnv_Init(scratch, game);
        ASSERT_TRUE(SvEnv_Spawn("platform"));
    }
    edict_t *Box(float x, float y, float z, const float *mins = PLAYER_MINS, const float *maxs = PLAYER_MAXS) {
        const float origin[3] = {x, y, z};
        return WorldLevel_Spawn(origin, mins, maxs, SOLID_SLIDEBOX, MOVETYPE_STEP);
    }
    float Result(int i = 0) const { return VmEnv_Float(p.result + i); }
};

void SetSelf(edict_t *e) { pr_global_struct->self_entity = EDICT_TO_PROG(e); }

TEST(BuiltinWorld, TraceSegmentCopiesTheTraceIntoTheGlobals) {
    CoreScratch scratch;
    WorldLevel level;
    BuiltinProgram &p = level.p;
    auto ignore = p.slot("ignore");
    int down = p.call(16, {p.v(128, 128, 100), p.v(128, 128, -50), p.f(0), ignore});
    int open = p.call(16, {p.v(128, 128, 100), p.v(200, 60, 120), p.f(0), ignore});
    int from_wall = p.call(16, {p.v(-8, 128, 100), p.v(128, 128, 100), p.f(0), ignore});
    int at_box = p.call(16, {p.v(20, 128, 20), p.v(200, 128, 20), p.f(1.9f), ignore});
    level.Spawn(scratch);
    edict_t *box = level.Box(150, 128, 24);
    G_INT(ignore.first) = EDICT_TO_PROG(EDICT_NUM(1));  // a bystander
    const progs_globals_t *g = pr_global_struct;

    ASSERT_TRUE(VmEnv_Execute(down));
    EXPECT_LT(g->trace_fraction, 1);
    EXPECT_NEAR(g->trace_end_pos[2], TRACE_EPSILON, 1e-4);
    EXPECT_EQ(g->trace_plane_normal[2], 1);
    EXPECT_EQ(g->trace_plane_dist, 0);
    EXPECT_EQ(g->trace_ent, 0);  // the world
    EXPECT_EQ(g->trace_all_solid, 0);
    EXPECT_EQ(g->trace_start_solid, 0);
    EXPECT_EQ(g->trace_in_open, 1);
    EXPECT_EQ(g->trace_in_water, 0);

    ASSERT_TRUE(VmEnv_Execute(open));
    EXPECT_EQ(g->trace_fraction, 1);
    EXPECT_EQ(g->trace_end_pos[0], 200);
    EXPECT_EQ(g->trace_end_pos[2], 120);
    EXPECT_EQ(g->trace_ent, 0);  // nothing hit reads as the world

    ASSERT_TRUE(VmEnv_Execute(from_wall));
    EXPECT_EQ(g->trace_start_solid, 1);
    EXPECT_EQ(g->trace_all_solid, 0);

    // Type 1.9 is TRACE_NOMONSTERS: the box entity in the way is passed through.
    ASSERT_TRUE(VmEnv_Execute(at_box));
    EXPECT_EQ(g->trace_fraction, 1);
    EXPECT_EQ(box->free, 0);
}

TEST(BuiltinWorld, TraceSegmentMeetsEntitiesUnlessTheyAreIgnored) {
    CoreScratch scratch;
    WorldLevel level;
    BuiltinProgram &p = level.p;
    auto ignore = p.slot("ignore");
    int shot = p.call(16, {p.v(20, 128, 20), p.v(200, 128, 20), p.f(0), ignore});
    level.Spawn(scratch);
    edict_t *box = level.Box(150, 128, 24);
    // Ignoring the world would pass every entity that the world owns, which
    // is every entity without an owner: the trace ignores a bystander instead.
    G_INT(ignore.first) = EDICT_TO_PROG(EDICT_NUM(1));
    ASSERT_TRUE(VmEnv_Execute(shot));
    EXPECT_LT(pr_global_struct->trace_fraction, 1);
    EXPECT_EQ(pr_global_struct->trace_ent, EDICT_TO_PROG(box));
    EXPECT_NEAR(pr_global_struct->trace_end_pos[0], 134 - TRACE_EPSILON, 1e-3);
    G_INT(ignore.first) = EDICT_TO_PROG(box);
    ASSERT_TRUE(VmEnv_Execute(shot));
    EXPECT_EQ(pr_global_struct->trace_fraction, 1);
}

TEST(BuiltinWorld, SettleOnFloorDropsAtMost256Units) {
    CoreScratch scratch;
    WorldLevel level;
    int drop = level.p.call(34);
    level.Spawn(scratch);

    edict_t *low = level.Box(64, 64, 150);
    SetSelf(low);
    ASSERT_TRUE(VmEnv_Execute(drop));
    EXPECT_EQ(level.Result(), 1);
    EXPECT_NEAR(low->v.origin[2], 24 + TRACE_EPSILON, 1e-3);
    EXPECT_TRUE(PR_TruncToInt(low->v.flags) & FL_ONGROUND);
    EXPECT_EQ(low->v.ground_entity, 0);

    // Onto the platform: the floor there is 64 units up.
    edict_t *high = level.Box(384, 128, 150);
    SetSelf(high);
    ASSERT_TRUE(VmEnv_Execute(drop));
    EXPECT_EQ(level.Result(), 1);
    EXPECT_NEAR(high->v.origin[2], 88 + TRACE_EPSILON, 1e-3);

    // Standing on another entity makes that the ground.
    edict_t *top = level.Box(64, 64, 170);
    SetSelf(top);
    ASSERT_TRUE(VmEnv_Execute(drop));
    EXPECT_EQ(top->v.ground_entity, EDICT_TO_PROG(low));

    // Inside the rock: an all-solid trace leaves it where it is.
    edict_t *buried = level.Box(64, 64, -100);
    SetSelf(buried);
    ASSERT_TRUE(VmEnv_Execute(drop));
    EXPECT_EQ(level.Result(), 0);
    EXPECT_EQ(buried->v.origin[2], -100);
    EXPECT_FALSE(PR_TruncToInt(buried->v.flags) & FL_ONGROUND);
}

TEST(BuiltinWorld, SettleOnFloorGivesUpWhenTheFloorIsFartherThan256) {
    CoreScratch scratch;
    WorldLevel level;
    int drop = level.p.call(34);
    SvEnvGame game;
    game.progs = level.p.b.build();
    game.maps = {{"tall", BspBoxRoom({{0, 0, 0}, {256, 256, 512}})}};
    SvEnv_Init(scratch, game);
    ASSERT_TRUE(SvEnv_Spawn("tall"));
    edict_t *e = level.Box(128, 128, 400);
    SetSelf(e);
    ASSERT_TRUE(VmEnv_Execute(drop));
    EXPECT_EQ(level.Result(), 0);
    EXPECT_EQ(e->v.origin[2], 400);
}

TEST(BuiltinWorld, ContentsAtPoints) {
    CoreScratch scratch;
    WorldLevel level;
    BuiltinProgram &p = level.p;
    struct Case {
        float x, y, z;
        int contents;
    } cases[] = {{64, 64, 24, CONTENTS_EMPTY}, {-8, 64, 24, CONTENTS_SOLID}, {300, 64, 32, CONTENTS_SOLID},
                 {50, 230, 20, CONTENTS_WATER}, {50, 230, 60, CONTENTS_EMPTY}};
    int fns[5];
    for (int i = 0; i < 5; i++) fns[i] = p.call(41, {p.v(cases[i].x, cases[i].y, cases[i].z)});
    level.Spawn(scratch);
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(VmEnv_Execute(fns[i]));
        EXPECT_EQ(level.Result(), cases[i].contents) << i;
    }
}

TEST(BuiltinWorld, GroundTestAndWalkingOverTheEdge) {
    CoreScratch scratch;
    WorldLevel level;
    BuiltinProgram &p = level.p;
    auto who = p.slot("who");
    int bottom = p.call(40, {who});
    int walk_east = p.call(32, {p.f(0), p.f(16)});
    int walk_west = p.call(32, {p.f(180), p.f(40)});
    level.Spawn(scratch);

    // On the platform, 20 units from its edge at x = 256.
    edict_t *monster = level.Box(292, 128, 88 + TRACE_EPSILON);
    monster->v.flags = FL_ONGROUND;
    SetSelf(monster);
    G_INT(who.first) = EDICT_TO_PROG(monster);
    ASSERT_TRUE(VmEnv_Execute(bottom));
    EXPECT_EQ(level.Result(), 1);

    ASSERT_TRUE(VmEnv_Execute(walk_east));
    EXPECT_EQ(level.Result(), 1);
    EXPECT_NEAR(monster->v.origin[0], 308, 1e-3);

    // Forty units west would leave it hanging over the 64-unit drop: refused,
    // and it stays where it was.
    ASSERT_TRUE(VmEnv_Execute(walk_west));
    EXPECT_EQ(level.Result(), 0);
    EXPECT_NEAR(monster->v.origin[0], 308, 1e-3);
    EXPECT_EQ(pr_global_struct->self_entity, EDICT_TO_PROG(monster));

    // Half over the edge the ground test fails.
    edict_t *hanging = level.Box(260, 128, 88 + TRACE_EPSILON);
    G_INT(who.first) = EDICT_TO_PROG(hanging);
    ASSERT_TRUE(VmEnv_Execute(bottom));
    EXPECT_EQ(level.Result(), 0);
}

// Two flying triggers in one place whose touch is walking itself: each step
// relinks the walker, which touches the other, which walks... The engine
// enters the builtin anew each time, and the nesting ends in the program's
// stack overflow, not the engine's. The next level runs as usual.
TEST(BuiltinWorld, TriggersThatWalkWhenTouchedEndInAStackOverflow) {
    CoreScratch scratch;
    WorldLevel level;
    BuiltinProgram &p = level.p;
    int walk_builtin = p.b.builtin("walkmove", 32);
    int walk = p.call(32, {p.f(0), p.f(0)});
    level.Spawn(scratch);
    const float mins[3] = {-16, -16, -16}, maxs[3] = {16, 16, 16};
    edict_t *a = nullptr, *b = nullptr;
    for (edict_t **e : {&a, &b}) {
        const float origin[3] = {128, 128, 96};
        *e = WorldLevel_Spawn(origin, mins, maxs, SOLID_TRIGGER, MOVETYPE_FLY);
        (*e)->v.flags = FL_FLY;
        (*e)->v.touch_fn = walk_builtin;
    }
    SetSelf(a);
    VmRun run = VmEnv_Run(walk);
    EXPECT_FALSE(run.completed);
    EXPECT_NE(run.output.find("stack overflow\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("builtins.qc : walkmove\n"), std::string::npos) << run.output;
    EXPECT_EQ(pr_call_depth, 0);
    EXPECT_TRUE(SvEnv_Spawn("platform"));
}

TEST(BuiltinWorld, AimCorrectsTowardTargetsInTheCone) {
    CoreScratch scratch;
    WorldLevel level;
    BuiltinProgram &p = level.p;
    auto shooter_slot = p.slot("shooter");
    int aim = p.call(44, {shooter_slot, p.f(1000)});
    level.Spawn(scratch);
    edict_t *shooter = level.Box(32, 128, 24);
    G_INT(shooter_slot.first) = EDICT_TO_PROG(shooter);
    vec3_t forward = {1, 0, 0};
    VectorCopy(forward, pr_global_struct->forward_vector);

    // Nothing that takes aim in the cone: straight ahead.
    edict_t *aside = level.Box(40, 240, 24);
    aside->v.take_damage = DAMAGE_AIM;
    ASSERT_TRUE(VmEnv_Execute(aim));
    EXPECT_EQ(level.Result(0), 1);
    EXPECT_EQ(level.Result(1), 0);
    EXPECT_EQ(level.Result(2), 0);

    // Above the line of fire, inside the cone. The vertical part of the aim
    // comes from the target's origin (52), not its box centre (60).
    const float mins[3] = {-8, -8, 0}, maxs[3] = {8, 8, 16};
    edict_t *target = level.Box(200, 128, 52, mins, maxs);
    target->v.take_damage = DAMAGE_AIM;
    ASSERT_TRUE(VmEnv_Execute(aim));
    float length = sqrtf(168.0f * 168.0f + 28.0f * 28.0f);
    EXPECT_NEAR(level.Result(0), 168 / length, 1e-5);
    EXPECT_NEAR(level.Result(1), 0, 1e-6);
    EXPECT_NEAR(level.Result(2), 28 / length, 1e-5);

    // A team mate is not aimed at while teamplay is on.
    Cvar_Set("teamplay", "1");
    shooter->v.team = 2;
    target->v.team = 2;
    ASSERT_TRUE(VmEnv_Execute(aim));
    EXPECT_EQ(level.Result(2), 0);
    Cvar_Set("teamplay", "0");

    // One in the line of fire needs no correction.
    edict_t *ahead = level.Box(120, 128, 24);
    ahead->v.take_damage = DAMAGE_AIM;
    ASSERT_TRUE(VmEnv_Execute(aim));
    EXPECT_EQ(level.Result(0), 1);
    EXPECT_EQ(level.Result(2), 0);
}

}  // namespace
