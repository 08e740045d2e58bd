// Hull traces and point contents: the map's hulls, brush entities, boxes,
// missiles against monsters and the pass rules, in maps compiled by the
// project's level writer.
#include <gtest/gtest.h>

#include <string>

#include "support/builtin_call.h"
#include "support/world_env.h"

namespace {

const Vec3 kZero = {0, 0, 0};
const Vec3 kPlayerMins = {-16, -16, -24}, kPlayerMaxs = {16, 16, 32};

trace_t Move(Vec3 start, Vec3 mins, Vec3 maxs, Vec3 end, int type = TRACE_NORMAL, edict_t *pass = nullptr) {
    return SV_Move(start.data(), mins.data(), maxs.data(), end.data(), type, pass);
}

// The door of BspDoorRoom as a level spawn leaves it: a brush pusher whose box
// is its inline model's.
edict_t *SpawnDoor(model_t *door) {
    edict_t *e = Spawn(kZero, {door->mins[0], door->mins[1], door->mins[2]},
                       {door->maxs[0], door->maxs[1], door->maxs[2]}, SOLID_BSP, MOVETYPE_PUSH);
    e->v.model_index = 2;
    SV_LinkEdict(e, 0);
    return e;
}

TEST(WorldTrace, BoxRoomTable) {
    WorldScratch scratch;
    scratch.Start(BspBoxRoom());
    const Vec3 big_mins = {-32, -32, -24}, big_maxs = {32, 32, 64};

    struct Case {
        const char *what;
        Vec3 start, mins, maxs, end;
        float fraction;
        Vec3 end_pos;
        Vec3 normal;
        int all_solid, start_solid;
        bool hits_world;
    } cases[] = {
        {"open space", {64, 64, 64}, kZero, kZero, {192, 192, 64}, 1, {192, 192, 64}, kZero, 0, 0, false},
        // Falls stop 1/32 unit above the floor in every hull.
        {"point drop", {128, 128, 100}, kZero, kZero, {128, 128, -100}, (100 - 0.03125f) / 200, {128, 128, 0.03125f},
         {0, 0, 1}, 0, 0, true},
        {"player drop", {128, 128, 80}, kPlayerMins, kPlayerMaxs, {128, 128, -100}, (56 - 0.03125f) / 180,
         {128, 128, 24.03125f}, {0, 0, 1}, 0, 0, true},
        {"large drop", {128, 128, 50}, big_mins, big_maxs, {128, 128, -100}, (26 - 0.03125f) / 150,
         {128, 128, 24.03125f}, {0, 0, 1}, 0, 0, true},
        {"into a wall", {128, 128, 64}, kZero, kZero, {400, 128, 64}, (128 - 0.03125f) / 272,
         {255.96875f, 128, 64}, {-1, 0, 0}, 0, 0, true},
        {"player into a wall", {128, 128, 64}, kPlayerMins, kPlayerMaxs, {0, 128, 64}, (112 - 0.03125f) / 128,
         {16.03125f, 128, 64}, {1, 0, 0}, 0, 0, true},
        // Leaving the rock: the trace starts solid but does not stay solid.
        {"out of a wall", {264, 128, 64}, kZero, kZero, {128, 128, 64}, 1, {128, 128, 64}, kZero, 0, 1, true},
        // Wholly in the rock nothing changes the fraction or the end.
        {"inside the rock", {264, 128, 64}, kZero, kZero, {268, 100, 64}, 1, {268, 100, 64}, kZero, 1, 1, true},
    };
    for (const Case &c : cases) {
        trace_t t = Move(c.start, c.mins, c.maxs, c.end);
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(t.fraction, c.fraction);
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(t.end_pos[i], c.end_pos[i]) << "axis " << i;
            EXPECT_EQ(t.plane_normal[i], c.normal[i]) << "axis " << i;
        }
        EXPECT_EQ(t.all_solid, c.all_solid);
        EXPECT_EQ(t.start_solid, c.start_solid);
        EXPECT_EQ(t.ent, c.hits_world ? sv.edicts : nullptr);
        if (!c.all_solid) {
            EXPECT_EQ(t.in_open, 1);
        }
    }
    // The impact plane is the floor, facing up.
    trace_t t = Move({128, 128, 80}, kPlayerMins, kPlayerMaxs, {128, 128, -100});
    EXPECT_EQ(t.plane_dist, 24);
}

TEST(WorldTrace, PointContentsAndLiquids) {
    WorldScratch scratch;
    model_t *map = scratch.Start(BspFeatureRoom());
    auto at = [](float x, float y, float z) {
        const float p[3] = {x, y, z};
        return SV_PointContents(p);
    };
    EXPECT_EQ(at(128, 192, 64), CONTENTS_EMPTY);
    EXPECT_EQ(at(64, 64, 16), CONTENTS_WATER);
    EXPECT_EQ(at(128, 192, 136), CONTENTS_SKY);
    EXPECT_EQ(at(128, 192, -8), CONTENTS_SOLID);

    // A trace through the pool crosses water and open space.
    trace_t t = Move({64, 64, 64}, kZero, kZero, {64, 64, 8});
    EXPECT_EQ(t.fraction, 1);
    EXPECT_EQ(t.in_water, 1);
    EXPECT_EQ(t.in_open, 1);

    // Moving water is water to the server; the raw contents keep the kind.
    bsp_hull_t *hull = &map->hulls[0];
    int changed = 0;
    for (int i = hull->firstclipnode; i <= hull->lastclipnode; i++)
        for (int side = 0; side < 2; side++)
            if (hull->clipnodes[i].children[side] == CONTENTS_WATER) {
                hull->clipnodes[i].children[side] = CONTENTS_CURRENT_180;
                changed++;
            }
    ASSERT_GT(changed, 0);
    EXPECT_EQ(at(64, 64, 16), CONTENTS_WATER);
    const float p[3] = {64, 64, 16};
    EXPECT_EQ(SV_RawPointContents(p), CONTENTS_CURRENT_180);
}

TEST(WorldTrace, BrushEntityHullFollowsTheMoverWidth) {
    WorldScratch scratch;
    scratch.Start(BspDoorRoom());
    edict_t *door = SpawnDoor(sv.models[2]);

    // Along x at y 48 towards the door (x 112..144). A box up to 2 units wide is
    // traced as its lowest corner in hull 0, up to 32 units in hull 1, wider
    // in hull 2 (its lowest corner placed at the hull's box).
    struct Case {
        float half;
        float end_x;
    } cases[] = {
        {1, 112.96875f},           // hull 0: the corner at -1 stops short of 112
        {16, 95.96875f},           // hull 1: 112 - 16
        {16.5f, 64.46875f},        // hull 2: 112 - 32 - (32 - 16.5)
    };
    for (const Case &c : cases) {
        trace_t t = Move({40, 48, 48}, {-c.half, -c.half, -c.half}, {c.half, c.half, c.half}, {200, 48, 48});
        SCOPED_TRACE(c.half * 2);
        EXPECT_EQ(t.ent, door);
        EXPECT_FLOAT_EQ(t.end_pos[0], c.end_x);
        EXPECT_EQ(t.plane_normal[0], -1);
    }

    // Through the doorway once the door has gone up.
    door->v.origin[2] = 200;
    SV_LinkEdict(door, 0);
    trace_t t = Move({40, 48, 48}, kPlayerMins, kPlayerMaxs, {200, 48, 48});
    EXPECT_EQ(t.fraction, 1);
    EXPECT_EQ(t.ent, nullptr);
}

TEST(WorldTrace, EntityClippingRules) {
    WorldScratch scratch;
    scratch.Start(BspDoorRoom());
    edict_t *door = SpawnDoor(sv.models[2]);
    // A crate at x 48..80 across the line y = 192, z = 16.
    edict_t *crate = Spawn({64, 192, 16}, {-16, -16, -16}, {16, 16, 16}, SOLID_BOX);
    edict_t *mover = Spawn({16, 192, 16}, kZero, kZero, SOLID_BOX, MOVETYPE_FLYMISSILE);

    trace_t t = Move({16, 192, 16}, kZero, kZero, {200, 192, 16}, TRACE_NORMAL, mover);
    EXPECT_EQ(t.ent, crate);
    EXPECT_FLOAT_EQ(t.end_pos[0], 47.96875f);
    // Brush entities only: the crate is passed, the door is not.
    t = Move({16, 192, 16}, kZero, kZero, {200, 192, 16}, TRACE_NOMONSTERS, mover);
    EXPECT_EQ(t.fraction, 1);
    t = Move({40, 32, 16}, kZero, kZero, {200, 32, 16}, TRACE_NOMONSTERS, mover);
    EXPECT_EQ(t.ent, door);
    EXPECT_FLOAT_EQ(t.end_pos[0], 111.96875f);

    // Owners: a missile passes its shooter, and the shooter its missile.
    crate->v.owner = EDICT_TO_PROG(mover);
    EXPECT_EQ(Move({16, 192, 16}, kZero, kZero, {200, 192, 16}, TRACE_NORMAL, mover).ent, nullptr);
    crate->v.owner = 0;
    mover->v.owner = EDICT_TO_PROG(crate);
    EXPECT_EQ(Move({16, 192, 16}, kZero, kZero, {200, 192, 16}, TRACE_NORMAL, mover).ent, nullptr);
    // Without a pass entity the owner rules do not apply.
    EXPECT_EQ(Move({16, 192, 16}, kZero, kZero, {200, 192, 16}).ent, crate);
    mover->v.owner = 0;

    // Points never meet points: a box mover goes through a zero-sized entity
    // that stops the same box when nothing is passed.
    edict_t *point = Spawn({200, 160, 16}, kZero, kZero, SOLID_BOX);
    edict_t *box = Spawn({160, 160, 16}, {-4, -4, -4}, {4, 4, 4}, SOLID_BOX);
    SV_UnlinkEdict(box);
    t = Move({160, 160, 16}, {-4, -4, -4}, {4, 4, 4}, {240, 160, 16}, TRACE_NORMAL, box);
    EXPECT_EQ(t.ent, sv.edicts);  // the wall, met in hull 1
    t = Move({160, 160, 16}, {-4, -4, -4}, {4, 4, 4}, {240, 160, 16});
    EXPECT_EQ(t.ent, point);
    EXPECT_FLOAT_EQ(t.end_pos[0], 195.96875f);
}

TEST(WorldTrace, MissilesMeetMonstersAsCubes) {
    WorldScratch scratch;
    scratch.Start(BspBoxRoom());
    // The path y = 128 passes 14 units beside the box (y up to 114).
    edict_t *monster = Spawn({128, 98, 48}, {-16, -16, -24}, {16, 16, 32}, SOLID_SLIDEBOX, MOVETYPE_STEP);
    monster->v.flags = FL_MONSTER;
    edict_t *missile = Spawn({16, 128, 48}, kZero, kZero, SOLID_BOX, MOVETYPE_FLYMISSILE);

    trace_t t = Move({16, 128, 48}, kZero, kZero, {240, 128, 48}, TRACE_MISSILE, missile);
    EXPECT_EQ(t.ent, monster);
    EXPECT_FLOAT_EQ(t.end_pos[0], 128 - 16 - 15 - 0.03125f);
    // A plain trace of the same point passes.
    EXPECT_EQ(Move({16, 128, 48}, kZero, kZero, {240, 128, 48}, TRACE_NORMAL, missile).fraction, 1);
    // Only monsters grow: the same box without the flag is missed.
    monster->v.flags = 0;
    EXPECT_EQ(Move({16, 128, 48}, kZero, kZero, {240, 128, 48}, TRACE_MISSILE, missile).fraction, 1);
}

TEST(WorldTrace, TestEntityPosition) {
    WorldScratch scratch;
    scratch.Start(BspBoxRoom());
    edict_t *player = Spawn({128, 128, 24.03125f}, kPlayerMins, kPlayerMaxs, SOLID_SLIDEBOX, MOVETYPE_WALK);
    EXPECT_EQ(SV_TestEntityPosition(player), nullptr);
    player->v.origin[2] = 20;  // feet in the floor
    EXPECT_EQ(SV_TestEntityPosition(player), sv.edicts);
    player->v.origin[2] = 40;
    edict_t *crate = Spawn({150, 128, 40}, {-8, -8, -8}, {8, 8, 8}, SOLID_BOX);
    EXPECT_EQ(SV_TestEntityPosition(player), sv.edicts);
    crate->v.solid = SOLID_NOT;
    SV_LinkEdict(crate, 0);
    EXPECT_EQ(SV_TestEntityPosition(player), nullptr);
}

// What running body printed, which must end the game.
std::string Ended(void (*body)()) {
    std::string out;
    EXPECT_FALSE(VmEnv_Catch([](void *b) { reinterpret_cast<void (*)()>(b)(); }, reinterpret_cast<void *>(body), &out));
    EXPECT_EQ(pr_call_depth, 0);
    return out;
}

// A program that changes solid, movetype or model_index without relinking
// ends its game when a trace meets the entity: a trace of the engine's
// (physics) through Host_Error, a builtin's as the program's run error. The
// level goes on being usable afterwards.
TEST(WorldTrace, EntitiesChangedWithoutRelinkingEndTheGame) {
    WorldScratch scratch;
    BuiltinProgram p;
    auto bystander = p.slot("bystander");  // the world would pass everything it owns
    int traceline = p.call(16, {p.v(64, 128, 64), p.v(200, 128, 64), p.f(0), bystander});
    scratch.Start(BspBoxRoom(), p.b);
    G_INT(bystander.first) = EDICT_TO_PROG(EDICT_NUM(1));
    struct Case {
        const char *message;
        edict_t *(*misuse)();
    } cases[] = {
        {"SOLID_BSP without MOVETYPE_PUSH",
         [] { return Spawn({128, 128, 64}, {-8, -8, -8}, {8, 8, 8}, SOLID_BSP, MOVETYPE_NONE); }},
        {"MOVETYPE_PUSH with a non bsp model",
         [] {
             edict_t *e = Spawn({128, 128, 64}, {-8, -8, -8}, {8, 8, 8}, SOLID_BSP, MOVETYPE_PUSH);
             e->v.model_index = 7;  // an empty slot
             return e;
         }},
        {"Trigger in clipping list",
         [] {
             edict_t *e = Spawn({128, 128, 64}, {-8, -8, -8}, {8, 8, 8}, SOLID_BOX);
             e->v.solid = SOLID_TRIGGER;
             return e;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        edict_t *e = c.misuse();
        std::string out = Ended([] { Move({64, 128, 64}, kZero, kZero, {200, 128, 64}); });
        EXPECT_NE(out.find(std::string("Host_Error: ") + c.message + "\n"), std::string::npos) << out;
        VmRun run = VmEnv_Run(traceline);
        EXPECT_FALSE(run.completed);
        EXPECT_NE(run.output.find(std::string(c.message) + "\nHost_Error: Program error\n"), std::string::npos)
            << run.output;
        EXPECT_EQ(pr_call_depth, 0);
        ED_Free(e);
        EXPECT_EQ(Move({64, 128, 64}, kZero, kZero, {200, 128, 64}).fraction, 1);
    }
}

// Clip nodes of a damaged map that lead below their hull's first node end
// the game wherever a trace or a contents test reaches them.
TEST(WorldTrace, HullsLeadingOutsideThemselvesEndTheGame) {
    WorldScratch scratch;
    static float front[3];
    BspData map = WorldEnv_MisdirectedHulls(BspDoorRoom(), front);
    BuiltinProgram p;
    auto at = p.slot("at", PTYPE_VECTOR);
    int pointcontents = p.call(41, {at});
    int traceline = p.call(16, {at, at, p.f(0), p.raw(0)});
    ASSERT_NE(scratch.Start(BspWrite(map), p.b), nullptr);
    for (int i = 0; i < 3; i++) pr_globals[at.first + i] = front[i];

    struct Case {
        const char *what, *message;
        void (*engine)();
        int builtin_fn;
    } cases[] = {
        {"point contents", "SV_HullPointContents: bad node number", [] { SV_PointContents(front); }, pointcontents},
        {"point trace", "SV_RecursiveHullCheck: bad node number",
         [] { Move({front[0], front[1], front[2]}, kZero, kZero, {front[0], front[1], front[2]}); }, traceline},
        {"player trace", "SV_RecursiveHullCheck: bad node number",
         [] { Move({128, 128, 64}, kPlayerMins, kPlayerMaxs, {128, 128, 0}); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = Ended(c.engine);
        EXPECT_NE(out.find(std::string("Host_Error: ") + c.message + "\n"), std::string::npos) << out;
        if (!c.builtin_fn) continue;
        VmRun run = VmEnv_Run(c.builtin_fn);
        EXPECT_FALSE(run.completed);
        EXPECT_NE(run.output.find(std::string(c.message) + "\nHost_Error: Program error\n"), std::string::npos)
            << run.output;
    }
}

}  // namespace
