// Player movement on compiled maps: ground friction and the ledge rule,
// ground and air acceleration, swimming, the water jump, no-clip, the view
// kick and the angles, and the ideal pitch on stairs, flat floors and walls.
#include <gtest/gtest.h>

#include <cmath>

#include "core/host.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "support/world_env.h"

namespace {

constexpr double FRAME = 0.05;

// A room with a platform 64 high over x 0..256; the floor beyond is 64 lower.
BspMapSpec LedgeRoom() {
    BspMapSpec m = BspBoxRoom({{0, 0, 0}, {512, 256, 128}});
    BspBrush platform;
    platform.box = {{0, 0, 0}, {256, 256, 64}};
    m.brushes.push_back(platform);
    m.inside = {{64, 128, 100}};
    return m;
}

// Ten steps up along x from x = 128, each 12 deep and 4 high.
BspMapSpec Stairs() {
    BspMapSpec m = BspBoxRoom({{0, 0, 0}, {512, 256, 192}});
    for (int i = 0; i < 10; i++) {
        BspBrush step;
        float end = i == 9 ? 512 : 128 + 12.0f * (i + 1);
        step.box = {{128 + 12.0f * i, 0, 0}, {end, 256, 4.0f * (i + 1)}};
        m.brushes.push_back(step);
    }
    m.inside = {{64, 128, 64}};  // the room's centre lies inside the top step
    return m;
}

struct Movement : testing::Test {
    WorldScratch scratch;
    client_slot_t slot{};  // the mover's slot: only its command is read
    edict_t *player = nullptr;

    // The player stands on the floor at (x, y, floor) facing along +x.
    void Start(const BspMapSpec &map, float x = 64, float y = 128, float floor = 0) {
        scratch.Start(map);
        host_frametime = FRAME;
        host_client = &slot;
        player = sv_player = EDICT_NUM(1);
        entity_vars_t &v = player->v;
        v.movetype = MOVETYPE_WALK;
        v.health = 100;
        v.flags = FL_ONGROUND;
        VectorSet(v.mins, -16, -16, -24);
        VectorSet(v.maxs, 16, 16, 32);
        VectorSet(v.origin, x, y, floor + 24);
        VectorSet(v.view_offset, 0, 0, 22);
    }
    void Command(float forward, float side = 0, float up = 0) {
        host_client->cmd.forwardmove = forward;
        host_client->cmd.sidemove = side;
        host_client->cmd.upmove = up;
    }
    float Speed() const { return Length(player->v.velocity); }
};

TEST_F(Movement, FrictionStopsARunnerWithoutInput) {
    Start(BspBoxRoom({{0, 0, 0}, {1024, 256, 128}}));
    VectorSet(player->v.velocity, 320, 0, 0);
    SV_ClientMovement();
    // Above the stop speed the speed itself controls: 320 - 0.05 x 320 x 4.
    EXPECT_FLOAT_EQ(player->v.velocity[0], 256);
    float last = 256;
    int frames = 1;
    while (Speed() > 0 && frames < 100) {
        SV_ClientMovement();
        EXPECT_LT(Speed(), last);
        last = Speed();
        frames++;
    }
    EXPECT_EQ(Speed(), 0);
    // Below 100 the stop speed controls: 20 units off in every frame.
    EXPECT_LT(frames, 20);
}

TEST_F(Movement, ALedgeAheadDoublesTheFriction) {
    struct Case {
        float x;
        float after;
    } cases[] = {
        {120, 256},  // floor 16 units ahead
        {250, 192},  // nothing within 34 units below the point 16 ahead: 320 - 0.05 x 320 x 8
    };
    Start(LedgeRoom(), 120, 128, 64);
    for (const Case &t : cases) {
        player->v.origin[0] = t.x;
        VectorSet(player->v.velocity, 320, 0, 0);
        SV_ClientMovement();
        EXPECT_FLOAT_EQ(player->v.velocity[0], t.after) << t.x;
    }
}

TEST_F(Movement, GroundAccelerationReachesTheWishSpeed) {
    Start(BspBoxRoom({{0, 0, 0}, {1024, 256, 128}}));
    Command(400);  // more than sv_maxspeed: the wish is 320
    SV_ClientMovement();
    EXPECT_FLOAT_EQ(player->v.velocity[0], 160);  // 10 x 320 x 0.05
    SV_ClientMovement();
    EXPECT_FLOAT_EQ(player->v.velocity[0], 288);  // 160 - 32 of friction, then 160 more
    // Once friction takes less than the acceleration could add, the wish is reached exactly.
    SV_ClientMovement();
    EXPECT_FLOAT_EQ(player->v.velocity[0], 320);
    SV_ClientMovement();
    EXPECT_FLOAT_EQ(player->v.velocity[0], 320);
    EXPECT_NEAR(player->v.velocity[1], 0, 1e-3);
}

TEST_F(Movement, InTheAirTheWishIsCappedAt30ButTurnsAtTheFullRate) {
    Start(BspBoxRoom());
    player->v.flags = 0;
    Command(320);
    SV_ClientMovement();
    EXPECT_FLOAT_EQ(player->v.velocity[0], 30);
    SV_ClientMovement();
    EXPECT_FLOAT_EQ(player->v.velocity[0], 30);
    // Sideways the 30 comes back at once: 10 x 320 x 0.05 is far more.
    Command(0, 320);
    SV_ClientMovement();
    EXPECT_FLOAT_EQ(player->v.velocity[0], 30);
    EXPECT_FLOAT_EQ(player->v.velocity[1], -30);  // right is -y when facing +x
}

TEST_F(Movement, WithoutInputASwimmerSinks) {
    Start(BspBoxRoom());
    player->v.flags = 0;
    player->v.water_level = 2;
    SV_ClientMovement();
    // The wish is 60 down, times 0.7: 42; the acceleration 10 x 42 x 0.05.
    EXPECT_FLOAT_EQ(player->v.velocity[2], -21);
    SV_ClientMovement();
    // Water friction takes a fifth of the speed first.
    EXPECT_FLOAT_EQ(player->v.velocity[2], -(16.8f + 21));
    // Swimming follows the view, pitch included.
    VectorClear(player->v.velocity);
    VectorSet(player->v.view_angles, -90, 0, 0);  // looking straight up
    Command(200);
    SV_ClientMovement();
    EXPECT_NEAR(player->v.velocity[2], 70, 1e-3);  // 10 x 140 x 0.05
}

TEST_F(Movement, AWaterJumpHoldsItsDirectionUntilItsTimeIsUp) {
    Start(BspBoxRoom());
    entity_vars_t &v = player->v;
    v.flags = FL_WATERJUMP;
    v.water_level = 1;
    VectorSet(v.move_dir, 100, 50, 0);
    VectorSet(v.velocity, 0, 0, 250);
    v.move_hold_time = float(sv.time + 1);
    SV_ClientMovement();
    EXPECT_EQ(v.velocity[0], 100);
    EXPECT_EQ(v.velocity[1], 50);
    EXPECT_EQ(v.velocity[2], 250);
    EXPECT_EQ(PR_TruncToInt(v.flags) & FL_WATERJUMP, FL_WATERJUMP);
    sv.time += 2;
    SV_ClientMovement();
    EXPECT_EQ(PR_TruncToInt(v.flags) & FL_WATERJUMP, 0);
    EXPECT_EQ(v.move_hold_time, 0);
    EXPECT_EQ(v.velocity[0], 100);
}

TEST_F(Movement, NoClipVelocityIsTheWish) {
    Start(BspBoxRoom());
    player->v.movetype = MOVETYPE_NOCLIP;
    player->v.water_level = 3;  // no swimming without clipping
    Command(100, 0, 50);
    SV_ClientMovement();
    EXPECT_FLOAT_EQ(player->v.velocity[0], 100);
    EXPECT_FLOAT_EQ(player->v.velocity[2], 50);
}

TEST_F(Movement, BackingUpIsHeldOffUntilTheHoldTime) {
    Start(BspBoxRoom({{0, 0, 0}, {1024, 256, 128}}), 512);
    player->v.move_hold_time = float(sv.time + 1);
    Command(-200);
    SV_ClientMovement();
    EXPECT_EQ(Speed(), 0);
    sv.time += 2;
    SV_ClientMovement();
    EXPECT_LT(player->v.velocity[0], 0);
}

TEST_F(Movement, TheViewKickDecaysAndTheBodyFollowsTheView) {
    Start(BspBoxRoom());
    entity_vars_t &v = player->v;
    VectorSet(v.punch_angles, 6, 8, 0);  // length 10
    VectorSet(v.view_angles, 30, 45, 0);
    SV_ClientMovement();
    EXPECT_NEAR(Length(v.punch_angles), 9.5f, 1e-5);
    EXPECT_NEAR(v.punch_angles[0] / v.punch_angles[1], 0.75f, 1e-5);
    // Pitch is a third of the kicked view's, turned round; yaw is the kicked view's.
    EXPECT_NEAR(v.angles[0], -(30 + 5.7f) / 3, 1e-4);
    EXPECT_NEAR(v.angles[1], 45 + 7.6f, 1e-4);
    EXPECT_EQ(v.angles[2], 0);  // no roll while the view gives none

    // A fixed angle keeps the body where the game put it.
    v.fix_angle = 1;
    VectorSet(v.angles, 1, 2, 0);
    SV_ClientMovement();
    EXPECT_EQ(v.angles[0], 1);
    EXPECT_EQ(v.angles[1], 2);

    // The dead only lose their kick.
    v.health = 0;
    VectorClear(v.velocity);
    Command(300);
    SV_ClientMovement();
    EXPECT_EQ(Speed(), 0);
    EXPECT_NEAR(Length(v.punch_angles), 8.5f, 1e-4);
}

TEST_F(Movement, TheIdealPitchFollowsStairsAndStaysPutAtWalls) {
    Start(Stairs(), 100);
    entity_vars_t &v = player->v;
    v.ideal_pitch = 7;
    SV_SetIdealPitch();
    EXPECT_FLOAT_EQ(v.ideal_pitch, -4 * 0.8f);  // up 4 units every 12

    // Facing down the stairs from their top: a downward slope.
    v.origin[0] = 290;
    v.origin[2] = 40 + 24;
    v.angles[1] = 180;
    SV_SetIdealPitch();
    EXPECT_FLOAT_EQ(v.ideal_pitch, 4 * 0.8f);

    // The flat floor at the bottom, facing away from the stairs.
    v.origin[0] = 100;
    v.origin[2] = 24;
    SV_SetIdealPitch();
    EXPECT_EQ(v.ideal_pitch, 0);

    // A wall 30 units ahead says nothing; nor does a player in the air.
    v.ideal_pitch = 7;
    v.origin[0] = 30;
    SV_SetIdealPitch();
    EXPECT_EQ(v.ideal_pitch, 7);
    v.flags = 0;
    v.angles[1] = 0;
    SV_SetIdealPitch();
    EXPECT_EQ(v.ideal_pitch, 7);
}

}  // namespace
