// One physics frame: think times, pushers carrying and blocked, client
// physics, forced retouching, noclip and falling monsters, and the move
// types that end the game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/physics_env.h"

namespace {

const Vec3 kSmallMins = {-8, -8, -8}, kSmallMaxs = {8, 8, 8};
const Vec3 kZero = {0, 0, 0};

bool OnGround(const edict_t *e) { return PR_TruncToInt(e->v.flags) & FL_ONGROUND; }

TEST(PhysicsFrame, ThinksRunWhenDueAtTheirOwnTimeOrNow) {
    PhysicsWorld w;
    sv.time = 10;
    struct Case {
        float next_think;
        int thinks;
        float time;  // server_time seen by the think
    } cases[] = {
        {9.95f, 1, 10},      // overdue: runs now
        {10.05f, 1, 10.05f}, // due inside this frame: runs at its time
        {10.2f, 0, 0},       // a later frame
        {0, 0, 0},           // never
    };
    for (const Case &c : cases) {
        edict_t *e = Spawn(kZero, kZero, kZero, SOLID_NOT);
        e->v.think_fn = w.prog.think;
        e->v.next_think = c.next_think;
        float before = w.Global(w.prog.thinks);
        pr_globals[w.prog.last_time] = 0;
        w.Frames(1);
        sv.time = 10;
        EXPECT_EQ(w.Global(w.prog.thinks) - before, c.thinks) << c.next_think;
        EXPECT_FLOAT_EQ(w.Global(w.prog.last_time), c.time) << c.next_think;
        if (c.thinks) {
            EXPECT_EQ(e->v.next_think, 0);
            EXPECT_EQ(w.Entity(w.prog.last_self), EDICT_TO_PROG(e));
            EXPECT_EQ(w.Entity(w.prog.last_other), 0);
        }
        ED_Free(e);
    }
    // The frame advances the clock.
    w.Frames(1);
    EXPECT_DOUBLE_EQ(sv.time, 10.1);
}

// The door of BspDoorRoom (x 112..144, y 0..64, z 0..96) as a pusher sliding
// towards +y. A pusher moves only towards its next think, so that lies far
// ahead.
edict_t *SlidingDoor(PhysicsWorld &w, float y, float speed) {
    model_t *m = sv.models[2];
    edict_t *door = Spawn({0, y, 0}, {m->mins[0], m->mins[1], m->mins[2]}, {m->maxs[0], m->maxs[1], m->maxs[2]},
                          SOLID_BSP, MOVETYPE_PUSH);
    door->v.model_index = 2;
    door->v.velocity[1] = speed;
    door->v.blocked_fn = w.prog.blocked;
    door->v.next_think = 1000;
    SV_LinkEdict(door, 0);
    return door;
}

// A box resting on the floor, left alone by its own physics.
edict_t *Crate(float y, int solid = SOLID_BOX) {
    edict_t *e = Spawn({128, y, 24}, kSmallMins, kSmallMaxs, solid, MOVETYPE_TOSS);
    e->v.flags = FL_ONGROUND;
    return e;
}

TEST(PhysicsFrame, PusherCarriesWhatIsInItsWay) {
    PhysicsWorld w(BspDoorRoom());
    edict_t *door = SlidingDoor(w, 0, 200);
    edict_t *crate = Crate(80);

    w.Frames(1);
    EXPECT_FLOAT_EQ(door->v.origin[1], 20);
    EXPECT_FLOAT_EQ(door->v.local_time, 0.1f);
    EXPECT_FLOAT_EQ(crate->v.origin[1], 100);
    EXPECT_FALSE(OnGround(crate));  // pushed things lose their footing
    EXPECT_EQ(w.Global(w.prog.blocks), 0);
}

TEST(PhysicsFrame, BlockedPusherStaysAndPutsBackWhatItMoved) {
    PhysicsWorld w(BspDoorRoom());
    edict_t *door = SlidingDoor(w, 140, 200);
    // A point riding on top of the door, then a crate against the far wall.
    edict_t *rider = Spawn({128, 170, 100}, kZero, kZero, SOLID_BOX, MOVETYPE_TOSS);
    rider->v.flags = FL_ONGROUND;
    rider->v.ground_entity = EDICT_TO_PROG(door);
    edict_t *crate = Crate(228);

    w.Frames(1);
    EXPECT_EQ(w.Global(w.prog.blocks), 1);
    EXPECT_EQ(w.Entity(w.prog.last_self), EDICT_TO_PROG(door));
    EXPECT_EQ(w.Entity(w.prog.last_other), EDICT_TO_PROG(crate));
    EXPECT_FLOAT_EQ(door->v.origin[1], 140);
    EXPECT_FLOAT_EQ(door->v.local_time, 0);
    EXPECT_FLOAT_EQ(crate->v.origin[1], 228);
    EXPECT_FLOAT_EQ(rider->v.origin[1], 170);

    // Blocked again every frame while the way stays shut.
    w.Frames(2);
    EXPECT_EQ(w.Global(w.prog.blocks), 3);
    EXPECT_FLOAT_EQ(door->v.origin[1], 140);
}

TEST(PhysicsFrame, CorpseInAPusherIsFlattenedAndDoesNotBlock) {
    PhysicsWorld w(BspDoorRoom());
    edict_t *door = SlidingDoor(w, 140, 200);
    edict_t *corpse = Crate(228, SOLID_NOT);

    w.Frames(1);
    EXPECT_EQ(w.Global(w.prog.blocks), 0);
    EXPECT_FLOAT_EQ(door->v.origin[1], 160);
    EXPECT_EQ(Vec3({corpse->v.mins[0], corpse->v.mins[1], corpse->v.mins[2]}), Vec3({0, 0, -8}));
    EXPECT_EQ(Vec3({corpse->v.maxs[0], corpse->v.maxs[1], corpse->v.maxs[2]}), Vec3({0, 0, -8}));
}

TEST(PhysicsFrame, PusherThinksInItsOwnTime) {
    PhysicsWorld w(BspDoorRoom());
    edict_t *door = SlidingDoor(w, 0, 0);
    door->v.think_fn = w.prog.think;
    door->v.next_think = 0.25f;

    w.Frames(2);
    EXPECT_EQ(w.Global(w.prog.thinks), 0);
    EXPECT_FLOAT_EQ(door->v.local_time, 0.2f);
    w.Frames(1);  // moves only the 0.05 s left until its think
    EXPECT_EQ(w.Global(w.prog.thinks), 1);
    EXPECT_FLOAT_EQ(door->v.local_time, 0.25f);
    EXPECT_EQ(door->v.next_think, 0);
    EXPECT_EQ(w.Entity(w.prog.last_self), EDICT_TO_PROG(door));
}

TEST(PhysicsFrame, OnlyActiveClientSlotsRunClientPhysics) {
    PhysicsWorld w(BspBoxRoom(), 2);
    edict_t *player = w.Player(1, {64, 128, 24.03125f});
    edict_t *idle = w.Player(2, {192, 128, 60});
    w.slots[1].active = 0;
    idle->v.velocity[0] = 100;

    w.Frames(3);
    EXPECT_EQ(w.Global(w.prog.pre_thinks), 3);
    EXPECT_EQ(w.Global(w.prog.post_thinks), 3);
    EXPECT_EQ(w.Entity(w.prog.last_self), EDICT_TO_PROG(player));
    EXPECT_EQ(Vec3({idle->v.origin[0], idle->v.origin[1], idle->v.origin[2]}), Vec3({192, 128, 60}));
    EXPECT_EQ(idle->v.velocity[0], 100);
    // The player stands: gravity pulls, the floor holds.
    EXPECT_FLOAT_EQ(player->v.origin[2], 24.03125f);
    EXPECT_TRUE(OnGround(player));
}

TEST(PhysicsFrame, StuckPlayerIsMovedToTheNearestFreePlace) {
    PhysicsWorld w;
    edict_t *player = w.Player(1, {128, 128, 22});  // two units in the floor
    VectorCopy(player->v.origin, player->v.old_origin);
    w.Frames(1);
    EXPECT_EQ(SV_TestEntityPosition(player), nullptr);
    // The search rises in whole units and tries x, then y, from -1 up.
    EXPECT_FLOAT_EQ(player->v.origin[0], 127);
    EXPECT_FLOAT_EQ(player->v.origin[1], 127);
    EXPECT_GE(player->v.origin[2], 24);
    EXPECT_LE(player->v.origin[2], 24.1f);
}

TEST(PhysicsFrame, RetouchCountRelinksEverythingWithTouches) {
    PhysicsWorld w;
    edict_t *trigger = Spawn({128, 128, 32}, {-32, -32, -32}, {32, 32, 32}, SOLID_TRIGGER);
    trigger->v.touch_fn = w.prog.touch;
    Spawn({128, 128, 32}, kSmallMins, kSmallMaxs, SOLID_BOX);
    pr_global_struct->retouch_count = 1;

    w.Frames(1);
    EXPECT_EQ(w.Global(w.prog.touches), 1);
    EXPECT_EQ(pr_global_struct->retouch_count, 0);
    w.Frames(1);
    EXPECT_EQ(w.Global(w.prog.touches), 1);
}

TEST(PhysicsFrame, NoclipMovesThroughWallsWithoutTouching) {
    PhysicsWorld w;
    edict_t *trigger = Spawn({200, 128, 64}, {-16, -16, -16}, {16, 16, 16}, SOLID_TRIGGER);
    trigger->v.touch_fn = w.prog.touch;
    edict_t *ghost = Spawn({128, 128, 64}, kSmallMins, kSmallMaxs, SOLID_NOT, MOVETYPE_NOCLIP);
    VectorSet(ghost->v.velocity, 800, 0, 0);
    VectorSet(ghost->v.angular_velocity, 0, 10, 0);
    w.Frames(2);
    EXPECT_FLOAT_EQ(ghost->v.origin[0], 288);  // out through the wall
    EXPECT_FLOAT_EQ(ghost->v.angles[1], 2);
    EXPECT_EQ(w.Global(w.prog.touches), 0);
}

TEST(PhysicsFrame, MonsterWithoutGroundFallsAndLands) {
    PhysicsWorld w;
    edict_t *monster = Spawn({128, 128, 80}, {-16, -16, -24}, {16, 16, 32}, SOLID_SLIDEBOX, MOVETYPE_STEP);
    edict_t *standing = Spawn({64, 64, 60}, {-16, -16, -24}, {16, 16, 32}, SOLID_SLIDEBOX, MOVETYPE_STEP);
    standing->v.flags = FL_ONGROUND;
    standing->v.think_fn = w.prog.think;
    standing->v.next_think = float(sv.time);

    w.Frames(10);
    EXPECT_TRUE(OnGround(monster));
    EXPECT_FLOAT_EQ(monster->v.origin[2], 24.03125f);
    EXPECT_EQ(monster->v.ground_entity, 0);
    // Standing monsters are moved by their own program, not by gravity.
    EXPECT_FLOAT_EQ(standing->v.origin[2], 60);
    EXPECT_EQ(w.Global(w.prog.thinks), 1);
}

// The move type is the game's data: one no physics takes ends the game on
// the frame that meets it, and the program goes on. Each case runs in a child
// of its own (one level per process), which exits 0 only when the frame ended
// in the error and nothing else.
struct BadMoveType {
    bool client;
    int movetype;
};

[[noreturn]] void RunBadMoveType(BadMoveType c) {
    PhysicsWorld w;
    if (c.client)
        w.Player(1, {128, 128, 24.03125f})->v.movetype = float(c.movetype);
    else
        Spawn({128, 128, 64}, kSmallMins, kSmallMaxs, SOLID_BOX, c.movetype);
    std::string out;
    bool completed = VmEnv_Catch([](void *world) { static_cast<PhysicsWorld *>(world)->Frames(1); }, &w, &out);
    fprintf(stderr, "%s", out.c_str());
    exit(completed ? 3 : 0);
}

TEST(PhysicsFrameBadMoveType, EndsTheGameNotTheProgram) {
    struct Case {
        BadMoveType c;
        const char *error;
    } cases[] = {
        {{false, MOVETYPE_WALK}, "Host_Error: SV_Physics: bad movetype 3\n"},
        {{false, 1}, "Host_Error: SV_Physics: bad movetype 1\n"},
        {{false, 99}, "Host_Error: SV_Physics: bad movetype 99\n"},
        {{true, MOVETYPE_STEP}, "Host_Error: SV_Physics_client: bad movetype 4\n"},
        {{true, 99}, "Host_Error: SV_Physics_client: bad movetype 99\n"},
    };
    for (const Case &c : cases)
        EXPECT_EXIT(RunBadMoveType(c.c), testing::ExitedWithCode(0), c.error) << c.error;
}

}  // namespace
