// Monster movement: steps for walkers, fliers and swimmers, the ground
// test, turning before stepping, the chase heading and the goal step.
#include <gtest/gtest.h>

#include <cmath>

#include "support/world_env.h"

namespace {

const Vec3 kMins = {-16, -16, -24}, kMaxs = {16, 16, 32};
constexpr float kFloorZ = 24.03125f;  // a monster's origin standing on the floor

void GoalStepBuiltin() { PF_monster_goal_step(); }

// A walking monster that turns at once, as the program's self.
edict_t *Monster(Vec3 origin, int flags = FL_ONGROUND) {
    edict_t *e = Spawn(origin, kMins, kMaxs, SOLID_SLIDEBOX, MOVETYPE_STEP);
    e->v.flags = float(flags | FL_MONSTER);
    e->v.yaw_speed = 360;
    SV_LinkEdict(e, 0);
    pr_global_struct->self_entity = EDICT_TO_PROG(e);
    return e;
}

Vec3 Origin(const edict_t *e) { return {e->v.origin[0], e->v.origin[1], e->v.origin[2]}; }

int Step(edict_t *e, Vec3 move) { return SV_movestep(e, move.data(), 1); }

// The box room with a platform 40 units high over x 0..128.
BspMapSpec PlatformRoom() {
    BspMapSpec m = BspBoxRoom();
    BspBrush platform;
    platform.box = {{0, 0, 0}, {128, 256, 40}};
    m.brushes.push_back(platform);
    m.inside = {{192, 128, 24}};  // the default start lies inside the platform
    return m;
}

TEST(MonsterMove, WalkerClimbsEighteenUnitsButNotNineteen) {
    WorldScratch scratch;
    scratch.Start(StepRoom());
    edict_t *low = Monster({130, 64, kFloorZ});
    EXPECT_EQ(Step(low, {16, 0, 0}), 1);
    EXPECT_EQ(Origin(low), Vec3({146, 64, kFloorZ + 18}));
    EXPECT_EQ(low->v.ground_entity, 0);

    edict_t *high = Monster({130, 192, kFloorZ});
    EXPECT_EQ(Step(high, {16, 0, 0}), 0);
    EXPECT_EQ(Origin(high), Vec3({130, 192, kFloorZ}));
}

TEST(MonsterMove, WalkerKeepsOffLedgesUnlessAlreadyHalfOver) {
    WorldScratch scratch;
    scratch.Start(PlatformRoom());
    const float top = 40 + kFloorZ;

    // One corner would hang 40 units over the floor below.
    edict_t *m = Monster({100, 128, top});
    EXPECT_EQ(Step(m, {20, 0, 0}), 0);
    EXPECT_EQ(Origin(m), Vec3({100, 128, top}));
    EXPECT_EQ(SV_CheckBottom(m), 1);
    // Nothing within a step below: it would walk off the edge.
    EXPECT_EQ(Step(m, {60, 0, 0}), 0);

    // Half over already: it may move, and may fall.
    SV_MarkPartialGround(m);
    EXPECT_EQ(Step(m, {20, 0, 0}), 1);
    EXPECT_EQ(Origin(m), Vec3({120, 128, top}));
    EXPECT_EQ(SV_CheckBottom(m), 0);
    EXPECT_EQ(Step(m, {60, 0, 0}), 1);
    EXPECT_EQ(Origin(m), Vec3({180, 128, top}));
    EXPECT_FALSE(PR_TruncToInt(m->v.flags) & FL_ONGROUND);

    // Back on firm ground the mark goes.
    edict_t *n = Monster({200, 40, kFloorZ}, FL_ONGROUND | FL_PARTIALGROUND);
    EXPECT_EQ(Step(n, {10, 0, 0}), 1);
    EXPECT_FALSE(PR_TruncToInt(n->v.flags) & FL_PARTIALGROUND);
}

// Four platforms over x 0..128, one per 64-unit strip of y, each dropping
// to the floor at x = 128 by less than the ground probe reaches (36).
struct Ledge {
    float y, height;
    bool holds;  // the floor under a corner off the edge lies at most a step below
};
const Ledge kLedges[] = {{32, 18, true}, {96, 19, false}, {160, 30, false}, {224, 35, false}};

BspMapSpec LedgeRoom() {
    BspMapSpec m = BspBoxRoom();
    for (const Ledge &l : kLedges) {
        BspBrush platform;
        platform.box = {{0, l.y - 32, 0}, {128, l.y + 32, l.height}};
        m.brushes.push_back(platform);
    }
    m.inside = {{192, 128, 24}};
    return m;
}

TEST(MonsterMove, WalkerRefusesAStepThatLeavesACornerMoreThanAStepUp) {
    WorldScratch scratch;
    scratch.Start(LedgeRoom());
    for (const Ledge &l : kLedges) {
        SCOPED_TRACE(testing::Message() << "drop " << l.height);
        const float top = l.height + kFloorZ;
        edict_t *m = Monster({100, l.y, top});
        ASSERT_EQ(SV_CheckBottom(m), 1);
        // The step puts the leading corners 8 units past the edge, the
        // centre still over the platform.
        EXPECT_EQ(Step(m, {20, 0, 0}), l.holds ? 1 : 0);
        EXPECT_EQ(Origin(m), Vec3({l.holds ? 120.0f : 100.0f, l.y, top}));

        // The ground test alone, standing there.
        VectorSet(m->v.origin, 120, l.y, top);
        EXPECT_EQ(SV_CheckBottom(m), l.holds ? 1 : 0);

        // Half over already, it may take the step anyway.
        VectorSet(m->v.origin, 100, l.y, top);
        SV_MarkPartialGround(m);
        EXPECT_EQ(Step(m, {20, 0, 0}), 1);
        EXPECT_EQ(Origin(m), Vec3({120, l.y, top}));
        ED_Free(m);
    }
}

TEST(MonsterMove, FliersFollowTheirEnemyAndSwimmersStayInTheWater) {
    WorldScratch scratch;
    scratch.Start(BspFeatureRoom());  // water from z 0 to 32 over y 0..128
    edict_t *enemy = Monster({200, 200, 30});

    struct Case {
        float z, expected_z;
    } cases[] = {{80, 72}, {65, 65}, {50, 58}};  // 50, 35 and 20 units above the enemy
    for (const Case &c : cases) {
        edict_t *flier = Monster({64, 200, c.z}, FL_FLY);
        flier->v.enemy = EDICT_TO_PROG(enemy);
        EXPECT_EQ(Step(flier, {10, 0, 0}), 1) << c.z;
        EXPECT_EQ(Origin(flier), Vec3({74, 200, c.expected_z})) << c.z;
        ED_Free(flier);
    }
    // Without an enemy the move is taken as asked.
    edict_t *flier = Monster({64, 200, 80}, FL_FLY);
    EXPECT_EQ(Step(flier, {10, 0, 0}), 1);
    EXPECT_EQ(Origin(flier), Vec3({74, 200, 80}));
    ED_Free(flier);

    edict_t *fish = Monster({64, 64, 25}, FL_SWIM);
    EXPECT_EQ(Step(fish, {10, 0, 0}), 1);
    EXPECT_EQ(Origin(fish), Vec3({74, 64, 25}));
    EXPECT_EQ(Step(fish, {0, 0, 10}), 0);  // its origin would leave the water
    EXPECT_EQ(Origin(fish), Vec3({74, 64, 25}));
}

TEST(MonsterMove, TurnFirstThenStepWhenFacingTheWay) {
    WorldScratch scratch;
    scratch.Start(BspBoxRoom());
    struct Case {
        float yaw, heading;
        bool moves;
        float turned;
    } cases[] = {
        {180, 90, false, 160},  // 70 degrees off after the turn: turn only
        {0, 270, false, 340},
        {80, 90, true, 90},
        {0, 90, true, 20},  // 70 degrees the other way is let through
    };
    for (const Case &c : cases) {
        edict_t *m = Monster({128, 128, kFloorZ});
        m->v.yaw_speed = 20;
        m->v.angles[1] = c.yaw;
        EXPECT_EQ(SV_StepAlongYaw(m, c.heading, 10), 1) << c.yaw;
        EXPECT_EQ(m->v.ideal_yaw, c.heading);
        EXPECT_NEAR(m->v.angles[1], c.turned, 0.01) << c.yaw;  // angles keep 16 bits
        float moved = hypotf(m->v.origin[0] - 128, m->v.origin[1] - 128);
        EXPECT_NEAR(moved, c.moves ? 10 : 0, 0.001) << c.yaw;
        ED_Free(m);
    }
    // A failed step still turns.
    edict_t *m = Monster({230, 128, kFloorZ});
    m->v.yaw_speed = 20;
    m->v.angles[1] = 90;
    EXPECT_EQ(SV_StepAlongYaw(m, 0, 30), 0);
    EXPECT_EQ(Origin(m), Vec3({230, 128, kFloorZ}));
    EXPECT_NEAR(m->v.angles[1], 70, 0.01);
}

TEST(MonsterMove, ChaseTakesTheDiagonalTowardsTheGoal) {
    WorldScratch scratch;
    scratch.Start(BspBoxRoom());
    edict_t *goal = Spawn({0, 0, 0}, kMins, kMaxs, SOLID_NOT);
    struct Case {
        Vec3 goal;
        float heading;
    } cases[] = {
        {{200, 200, kFloorZ}, 45},
        {{200, 60, kFloorZ}, 315},
        {{60, 200, kFloorZ}, 135},
        {{60, 60, kFloorZ}, 215},  // not 225
    };
    for (const Case &c : cases) {
        edict_t *m = Monster({128, 128, kFloorZ});
        m->v.ideal_yaw = 90;  // so that no diagonal is the way back
        VectorCopy(c.goal.data(), goal->v.origin);
        SV_PickChaseDirection(m, goal, 10);
        EXPECT_EQ(m->v.ideal_yaw, c.heading);
        float rad = c.heading * float(M_PI) / 180;
        EXPECT_NEAR(m->v.origin[0], 128 + 10 * cosf(rad), 0.001) << c.heading;
        EXPECT_NEAR(m->v.origin[1], 128 + 10 * sinf(rad), 0.001) << c.heading;
        ED_Free(m);
    }
}

TEST(MonsterMove, BoxedInMonsterKeepsItsSnappedHeading) {
    WorldScratch scratch;
    scratch.Start(BspBoxRoom({{0, 0, 0}, {40, 40, 128}}));
    edict_t *goal = Spawn({300, 300, 24}, kMins, kMaxs, SOLID_NOT);
    edict_t *m = Monster({20, 20, kFloorZ});
    m->v.ideal_yaw = 100;
    SV_PickChaseDirection(m, goal, 30);
    EXPECT_EQ(m->v.ideal_yaw, 90);
    EXPECT_EQ(Origin(m), Vec3({20, 20, kFloorZ}));
    EXPECT_FALSE(PR_TruncToInt(m->v.flags) & FL_PARTIALGROUND);

    // Hanging in the air with no floor within reach: it is let fall.
    VectorSet(m->v.origin, 20, 20, 90);
    SV_LinkEdict(m, 0);
    SV_PickChaseDirection(m, goal, 30);
    EXPECT_TRUE(PR_TruncToInt(m->v.flags) & FL_PARTIALGROUND);
}

TEST(MonsterMove, GoalInReachTable) {
    WorldScratch scratch;
    scratch.Start(BspBoxRoom());
    edict_t *m = Monster({64, 64, kFloorZ});  // absolute box 47..81 on x
    edict_t *goal = Spawn({0, 64, kFloorZ}, kMins, kMaxs, SOLID_NOT);
    struct Case {
        float goal_x, dist;
        int reach;
    } cases[] = {{98, 0, 1}, {99, 0, 0}, {100, 2, 1}, {101, 2, 0}, {28, 2, 1}, {27, 2, 0}};
    for (const Case &c : cases) {
        goal->v.origin[0] = c.goal_x;  // its absolute box: x - 17 .. x + 17
        SV_LinkEdict(goal, 0);
        EXPECT_EQ(SV_GoalInReach(m, goal, c.dist), c.reach) << c.goal_x << " " << c.dist;
    }
}

TEST(MonsterMove, GoalStepBuiltin) {
    ProgsBuilder b;
    int step = b.builtin("movetogoal", 67);
    int dist = b.cfloat(10);
    func_t walk = b.begin_function("walk");
    b.call(b.cint(step), {{dist, 1}});
    b.end_function();
    WorldScratch scratch;
    scratch.Start(BspBoxRoom(), b);
    static builtin_t table[PR_BUILTIN_COUNT] = {};
    table[67] = GoalStepBuiltin;
    pr_builtin_table = table;

    edict_t *goal = Spawn({220, 220, kFloorZ}, kMins, kMaxs, SOLID_NOT);
    // Neither on ground nor flying nor swimming: no step, and 0 returned.
    edict_t *m = Monster({40, 40, 80}, 0);
    m->v.goal_entity = EDICT_TO_PROG(goal);
    pr_globals[OFS_RETURN] = 5;
    ASSERT_TRUE(VmEnv_Execute(walk));
    EXPECT_EQ(pr_globals[OFS_RETURN], 0);
    EXPECT_EQ(Origin(m), Vec3({40, 40, 80}));

    // On the ground it works its way towards the goal.
    VectorSet(m->v.origin, 40, 40, kFloorZ);
    m->v.flags = FL_ONGROUND | FL_MONSTER;
    SV_LinkEdict(m, 0);
    for (int i = 0; i < 20; i++) {
        pr_global_struct->self_entity = EDICT_TO_PROG(m);
        ASSERT_TRUE(VmEnv_Execute(walk));
    }
    float left = hypotf(220 - m->v.origin[0], 220 - m->v.origin[1]);
    EXPECT_LT(left, hypotf(180, 180) - 100);

    // With an enemy and the goal within a step, it stays put.
    m->v.enemy = EDICT_TO_PROG(goal);
    VectorSet(goal->v.origin, m->v.origin[0] + 40, m->v.origin[1], kFloorZ);
    SV_LinkEdict(goal, 0);
    Vec3 before = Origin(m);
    float heading = m->v.ideal_yaw;
    pr_global_struct->self_entity = EDICT_TO_PROG(m);
    ASSERT_TRUE(VmEnv_Execute(walk));
    EXPECT_EQ(Origin(m), before);
    EXPECT_EQ(m->v.ideal_yaw, heading);
}

}  // namespace
