// Moves by move type in the box room: tossing, bouncing, missiles, slide
// moves into corners, walking with steps and water levels.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/msg.h"
#include "server/protocol.h"
#include "support/physics_env.h"

namespace {

const Vec3 kSmallMins = {-8, -8, -8}, kSmallMaxs = {8, 8, 8};

TEST(PhysicsMove, TossedEntityFallsUnderGravityAndLands) {
    PhysicsWorld w;
    edict_t *e = Spawn({128, 128, 100}, kSmallMins, kSmallMaxs, SOLID_BOX, MOVETYPE_TOSS);
    e->v.angular_velocity[1] = 90;

    w.Frames(1);
    EXPECT_FLOAT_EQ(e->v.velocity[2], -80);  // 800 x 0.1 s
    EXPECT_FLOAT_EQ(e->v.origin[2], 92);     // moved by the new velocity
    EXPECT_FLOAT_EQ(e->v.angles[1], 9);

    w.Frames(20);
    EXPECT_TRUE(PR_TruncToInt(e->v.flags) & FL_ONGROUND);
    EXPECT_FLOAT_EQ(e->v.origin[2], 8.03125f);  // the box's bottom 1/32 above the floor
    EXPECT_EQ(e->v.ground_entity, 0);           // the world
    EXPECT_EQ(Vec3({e->v.velocity[0], e->v.velocity[1], e->v.velocity[2]}), Vec3({0, 0, 0}));
    EXPECT_EQ(e->v.angular_velocity[1], 0);
    float resting = e->v.angles[1];
    w.Frames(3);
    EXPECT_FLOAT_EQ(e->v.origin[2], 8.03125f);
    EXPECT_EQ(e->v.angles[1], resting);

    // The program's "gravity" field scales the pull.
    edict_t *light = Spawn({64, 64, 100}, kSmallMins, kSmallMaxs, SOLID_BOX, MOVETYPE_TOSS);
    GetEdictFieldValue(light, "gravity")->_float = 0.25f;
    w.Frames(1);
    EXPECT_FLOAT_EQ(light->v.velocity[2], -20);
}

TEST(PhysicsMove, BouncingEntityKeepsBouncingUntilSlow) {
    PhysicsWorld w;
    edict_t *e = Spawn({128, 128, 50}, kSmallMins, kSmallMaxs, SOLID_BOX, MOVETYPE_BOUNCE);
    e->v.velocity[2] = -600;

    // The first frame reaches the floor: half the speed comes back up.
    w.Frames(1);
    EXPECT_FALSE(PR_TruncToInt(e->v.flags) & FL_ONGROUND);
    EXPECT_FLOAT_EQ(e->v.velocity[2], 340);  // -(-600 - 80) x 0.5
    int frames = 0;
    while (!(PR_TruncToInt(e->v.flags) & FL_ONGROUND) && frames < 200) {
        w.Frames(1);
        frames++;
    }
    EXPECT_LT(frames, 200);
    EXPECT_GT(frames, 5);
    EXPECT_FLOAT_EQ(e->v.origin[2], 8.03125f);
}

TEST(PhysicsMove, MissileStopsAtTheWallAndTouches) {
    PhysicsWorld w;
    edict_t *m = Spawn({128, 128, 64}, {0, 0, 0}, {0, 0, 0}, SOLID_BOX, MOVETYPE_FLYMISSILE);
    m->v.velocity[0] = 2000;
    m->v.touch_fn = w.prog.touch;

    w.Frames(1);
    EXPECT_EQ(w.Global(w.prog.touches), 1);
    EXPECT_EQ(w.Entity(w.prog.last_self), EDICT_TO_PROG(m));
    EXPECT_EQ(w.Entity(w.prog.last_other), 0);
    EXPECT_FLOAT_EQ(m->v.origin[0], 255.96875f);
    EXPECT_EQ(m->v.velocity[0], 0);  // the part into the wall is gone
    EXPECT_EQ(m->v.origin[2], 64);   // no gravity
    EXPECT_FALSE(PR_TruncToInt(m->v.flags) & FL_ONGROUND);
}

TEST(PhysicsMove, SlideMoveFollowsTheCreaseOrStopsBetweenThreePlanes) {
    PhysicsWorld w;
    const Vec3 mins = {-16, -16, -24}, maxs = {16, 16, 32};  // exactly hull 1
    // Towards the corner of the walls x = 256 and y = 256, in the air.
    edict_t *e = Spawn({220, 220, 50}, mins, maxs, SOLID_BOX, MOVETYPE_FLY);
    VectorSet(e->v.velocity, 100, 100, 20);
    EXPECT_EQ(SV_FlyMove(e, 0.5f, nullptr), BLOCKED_WALL);
    EXPECT_EQ(e->v.velocity[0], 0);
    EXPECT_EQ(e->v.velocity[1], 0);
    EXPECT_FLOAT_EQ(e->v.velocity[2], 20);  // along the crease
    EXPECT_FLOAT_EQ(e->v.origin[0], 256 - 16 - 0.03125f);
    EXPECT_FLOAT_EQ(e->v.origin[1], 256 - 16 - 0.03125f);
    EXPECT_NEAR(e->v.origin[2], 60, 0.01);

    SV_UnlinkEdict(e);

    // Down into the corner with the floor, touching all three: no way out.
    edict_t *f = Spawn({239.96875f, 239.96875f, 24.03125f}, mins, maxs, SOLID_BOX, MOVETYPE_FLY);
    VectorSet(f->v.velocity, 100, 100, -100);
    EXPECT_EQ(SV_FlyMove(f, 0.5f, nullptr), BLOCKED_CORNER);
    EXPECT_EQ(Vec3({f->v.velocity[0], f->v.velocity[1], f->v.velocity[2]}), Vec3({0, 0, 0}));

    SV_UnlinkEdict(f);

    // Along a wall it slides and hands the wall back.
    edict_t *g = Spawn({220, 128, 50}, mins, maxs, SOLID_BOX, MOVETYPE_FLY);
    VectorSet(g->v.velocity, 100, 50, 0);
    trace_t wall = {};
    EXPECT_EQ(SV_FlyMove(g, 0.3f, &wall), BLOCKED_WALL);
    EXPECT_EQ(wall.plane_normal[0], -1);
    EXPECT_EQ(g->v.velocity[0], 0);
    EXPECT_FLOAT_EQ(g->v.velocity[1], 50);
    EXPECT_NEAR(g->v.origin[1], 143, 0.01);

    // Stuck in the rock: nothing moves.
    edict_t *h = Spawn({250, 128, 50}, mins, maxs, SOLID_BOX, MOVETYPE_FLY);
    VectorSet(h->v.velocity, 0, 50, 0);
    EXPECT_EQ(SV_FlyMove(h, 0.3f, nullptr), BLOCKED_STUCK);
    EXPECT_EQ(h->v.velocity[1], 0);
    EXPECT_EQ(h->v.origin[1], 128);
}

// The box room with a block over x 0..128, whose top becomes the ramp
// z = 64 - x / 2 for point-sized movers: hull 0's split on the block's top is
// given the sloped plane. The ramp meets the floor at x = 128.
std::vector<uint8_t> RampRoom() {
    BspMapSpec m = BspBoxRoom();
    BspBrush block;
    block.box = {{0, 0, 0}, {128, 256, 64}};
    m.brushes.push_back(block);
    m.inside = {{192, 128, 24}};
    BspData d = BspCompile(m);

    int top = -1;
    for (size_t i = 0; i < d.planes.size(); i++)
        if (d.planes[i].type == PLANE_Z && d.planes[i].dist == 64) top = int(i);
    const float len = sqrtf(1.25f);
    bsp_disk_plane_t ramp = {{0.5f / len, 0, 1 / len}, 64 / len, PLANE_ANYZ};
    d.planes.push_back(ramp);
    int tilted = 0;
    for (bsp_disk_node_t &n : d.nodes)
        if (n.planenum == top) {
            n.planenum = int32_t(d.planes.size() - 1);
            tilted++;
        }
    EXPECT_EQ(tilted, 1);
    return BspWrite(d);
}

TEST(PhysicsMove, SlideMoveStopsWhenTurnedAgainstItsFirstDirection) {
    WorldScratch scratch;
    scratch.Start(RampRoom());
    struct Probe {
        Vec3 at;
        int contents;
    } probes[] = {
        {{64, 128, 33}, CONTENTS_EMPTY}, {{64, 128, 31}, CONTENTS_SOLID},
        {{120, 128, 5}, CONTENTS_EMPTY}, {{120, 128, 3}, CONTENTS_SOLID},
        {{130, 128, 1}, CONTENTS_EMPTY}, {{130, 128, -1}, CONTENTS_SOLID},
    };
    for (Probe &p : probes) ASSERT_EQ(SV_PointContents(p.at.data()), p.contents) << p.at[0] << " " << p.at[2];

    // Dropped on the ramp it slides down it; at the foot the floor turns the
    // slide square to the fall, and there it stops instead of running on
    // across the floor.
    edict_t *e = Spawn({100, 128, 30}, {0, 0, 0}, {0, 0, 0}, SOLID_BOX, MOVETYPE_TOSS);
    VectorSet(e->v.velocity, 0, 0, -200);
    EXPECT_EQ(SV_FlyMove(e, 1, nullptr), BLOCKED_FLOOR);
    EXPECT_EQ(Vec3({e->v.velocity[0], e->v.velocity[1], e->v.velocity[2]}), Vec3({0, 0, 0}));
    EXPECT_NEAR(e->v.origin[0], 128, 0.25f);
    EXPECT_NEAR(e->v.origin[2], 0.03125f, 0.01f);

    // The same slide begun along the floor's way goes on.
    VectorSet(e->v.origin, 100, 128, 30);
    VectorSet(e->v.velocity, 20, 0, -200);
    EXPECT_EQ(SV_FlyMove(e, 1, nullptr), BLOCKED_FLOOR);
    EXPECT_GT(e->v.velocity[0], 0);
    EXPECT_GT(e->v.origin[0], 140);
}

TEST(PhysicsMove, ClipToPlaneRemovesTheInwardPart) {
    struct Case {
        Vec3 in, normal;
        float overbounce;
        Vec3 out;
        int blocked;
    } cases[] = {
        {{100, 0, -100}, {0, 0, 1}, 1, {100, 0, 0}, BLOCKED_FLOOR},
        {{0, 0, -100}, {0, 0, 1}, 1.5f, {0, 0, 50}, BLOCKED_FLOOR},
        {{100, 50, 0}, {-1, 0, 0}, 1, {0, 50, 0}, BLOCKED_WALL},
        {{100, 0.05f, 0}, {-1, 0, 0}, 1, {0, 0, 0}, BLOCKED_WALL},  // leftovers below 0.1 are rest
        {{0, 0, 100}, {0, 0, -1}, 1, {0, 0, 0}, 0},                // a ceiling
    };
    for (const Case &c : cases) {
        float out[3];
        EXPECT_EQ(SV_ClipToPlane(c.in.data(), c.normal.data(), out, c.overbounce), c.blocked);
        EXPECT_EQ(Vec3({out[0], out[1], out[2]}), c.out);
    }
}

TEST(PhysicsMove, PlayerClimbsAStepOfEighteenButNotNineteen) {
    PhysicsWorld w(StepRoom());
    edict_t *p = w.Player(1, {120, 64, 24.03125f});
    sv_player = p;
    struct Case {
        float y, height;
        int nostep;
        bool climbs;
    } cases[] = {{64, 18, 0, true}, {192, 19, 0, false}, {64, 18, 1, false}};
    for (const Case &c : cases) {
        Cvar_SetValue("sv_nostep", float(c.nostep));
        VectorSet(p->v.origin, 120, c.y, 24.03125f);
        p->v.flags = FL_ONGROUND;
        for (int i = 0; i < 10; i++) {
            p->v.velocity[0] = 200;
            p->v.velocity[1] = 0;
            w.Frames(1);
        }
        SCOPED_TRACE(testing::Message() << "step " << c.height << " nostep " << c.nostep);
        if (c.climbs) {
            EXPECT_GT(p->v.origin[0], 160);
            EXPECT_FLOAT_EQ(p->v.origin[2], 24.03125f + c.height);
            EXPECT_TRUE(PR_TruncToInt(p->v.flags) & FL_ONGROUND);
        } else {
            EXPECT_FLOAT_EQ(p->v.origin[0], 160 - 16 - 0.03125f);
            EXPECT_FLOAT_EQ(p->v.origin[2], 24.03125f);
        }
    }
}

TEST(PhysicsMove, WalkerSlidesAlongAWall) {
    PhysicsWorld w;
    edict_t *p = w.Player(1, {200, 64, 24.03125f});
    sv_player = p;
    for (int i = 0; i < 5; i++) {
        p->v.velocity[0] = 300;
        p->v.velocity[1] = 300;
        w.Frames(1);
    }
    EXPECT_FLOAT_EQ(p->v.origin[0], 256 - 16 - 0.03125f);
    EXPECT_GT(p->v.origin[1], 64 + 100);
    EXPECT_FLOAT_EQ(p->v.origin[2], 24.03125f);
    EXPECT_TRUE(PR_TruncToInt(p->v.flags) & FL_ONGROUND);
    EXPECT_EQ(w.Global(w.prog.pre_thinks), 5);
    EXPECT_EQ(w.Global(w.prog.post_thinks), 5);
}

TEST(PhysicsMove, WalkerFacingIntoAWallSlidesAlongItMoreSlowly) {
    PhysicsWorld w;
    edict_t *p = w.Player(1, {256 - 16 - 0.03125f, 64, 24.03125f});
    sv_player = p;
    struct Case {
        float pitch, yaw;
        float kept;  // of the slide along the wall: 1.5 - cos(view, into the wall)
    } cases[] = {
        {0, 0, 0.5f},          // squarely into the wall
        {0, 45, 0.79289322f},  // half turned
        {45, 0, 0.79289322f},  // looking down as much
        {0, 90, 1},            // along it
        {0, 180, 1},           // away from it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
        VectorSet(p->v.origin, 256 - 16 - 0.03125f, 64, 24.03125f);
        VectorSet(p->v.velocity, 300, 100, 0);
        VectorSet(p->v.view_angles, c.pitch, c.yaw, 0);
        p->v.flags = FL_ONGROUND;
        w.Frames(1);
        EXPECT_FLOAT_EQ(p->v.origin[1], 74);  // the slowing is for the next frame
        EXPECT_FLOAT_EQ(p->v.origin[2], 24.03125f);
        EXPECT_EQ(p->v.velocity[0], 0);
        EXPECT_NEAR(p->v.velocity[1], 100 * c.kept, 0.001);
    }
}

// The box room split at x 160..176 by a wall with a doorway over y 100..156.
BspMapSpec DoorwayRoom() {
    BspMapSpec m = BspBoxRoom();
    BspBrush below, above;
    below.box = {{160, 0, 0}, {176, 100, 128}};
    above.box = {{160, 156, 0}, {176, 256, 128}};
    m.brushes.push_back(below);
    m.brushes.push_back(above);
    return m;
}

TEST(PhysicsMove, WalkerCaughtOnADoorPostIsNudgedThrough) {
    PhysicsWorld w(DoorwayRoom());
    edict_t *p = w.Player(1, {128, 128, 24.03125f});
    sv_player = p;
    const float at_wall = 160 - 16 - 0.03125f;
    struct Case {
        float y;  // the player's box spans y - 16 .. y + 16
        Vec3 after;
    } cases[] = {
        {115, {at_wall + 30, 117, 24.03125f}},  // a unit over the lower post: nudged up
        {141, {at_wall + 30, 139, 24.03125f}},  // a unit over the upper post: nudged down
        {50, {at_wall, 50, 24.03125f}},         // square on the wall: no way through
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y);
        VectorSet(p->v.origin, at_wall, c.y, 24.03125f);
        VectorCopy(p->v.origin, p->v.old_origin);
        VectorSet(p->v.velocity, 300, 0, 0);
        p->v.flags = FL_ONGROUND;
        w.Frames(1);
        EXPECT_NEAR(p->v.origin[0], c.after[0], 0.001);
        EXPECT_FLOAT_EQ(p->v.origin[1], c.after[1]);
        EXPECT_FLOAT_EQ(p->v.origin[2], c.after[2]);
        EXPECT_EQ(p->v.velocity[0], c.after[0] == at_wall ? 0 : 300);
    }
}

TEST(PhysicsMove, WaterLevelsAndTransitions) {
    PhysicsWorld w(BspFeatureRoom());  // water from z 0 to 32 over y 0..128
    // A small swimmer: feet tested at z - 3, middle at z, eyes at z + 3.
    edict_t *p = w.Player(1, {64, 64, 50});
    VectorSet(p->v.mins, -4, -4, -4);
    VectorSet(p->v.maxs, 4, 4, 4);
    VectorSet(p->v.view_offset, 0, 0, 3);
    struct Level {
        float z;
        int level;
    } levels[] = {{50, 0}, {33, 1}, {30, 2}, {20, 3}};
    for (const Level &l : levels) {
        p->v.origin[2] = l.z;
        EXPECT_EQ(SV_MeasureWaterLevel(p), l.level > 1) << l.z;
        EXPECT_EQ(p->v.water_level, l.level) << l.z;
        EXPECT_EQ(p->v.water_type, l.level ? CONTENTS_WATER : CONTENTS_EMPTY) << l.z;
    }

    svs.clients[0].active = 0;
    SV_UnlinkEdict(p);

    // A stone tossed on the dry floor, into the pool and out again: the
    // transition is taken where it lands.
    edict_t *stone = Spawn({64, 200, 64}, kSmallMins, kSmallMaxs, SOLID_BOX, MOVETYPE_TOSS);
    struct Drop {
        float y;
        int type, level;
    } drops[] = {{200, CONTENTS_EMPTY, 1}, {64, CONTENTS_WATER, 1}, {200, CONTENTS_EMPTY, 0}};
    for (const Drop &d : drops) {
        VectorSet(stone->v.origin, 64, d.y, 64);
        stone->v.flags = 0;
        w.Frames(10);
        ASSERT_TRUE(PR_TruncToInt(stone->v.flags) & FL_ONGROUND) << d.y;
        EXPECT_EQ(stone->v.water_type, d.type) << d.y;
        EXPECT_EQ(stone->v.water_level, d.level) << d.y;
    }
}

// The sounds of this frame's datagram: (entity, channel, sound index) of each
// svc_sound at full volume and normal attenuation.
std::vector<std::array<int, 3>> FrameSounds() {
    std::vector<std::array<int, 3>> out;
    const byte *p = sv.datagram.data, *end = p + sv.datagram.cur_size;
    while (end - p >= 11 && p[0] == svc_sound && p[1] == 0) {
        int ent_channel = p[2] | p[3] << 8;
        out.push_back({ent_channel >> 3, ent_channel & 7, p[4]});
        p += 11;  // and the three coordinates of the box centre
    }
    EXPECT_EQ(p, end) << "something else in the datagram";
    return out;
}

TEST(PhysicsMove, SplashesAndHardLandingsAreHeard) {
    PhysicsWorld w(BspFeatureRoom());
    sv.datagram.data = sv.datagram_buf;
    sv.datagram.max_size = sizeof(sv.datagram_buf);
    sv.sound_precache[0] = "";
    sv.sound_precache[1] = "misc/h2ohit1.wav";
    sv.sound_precache[2] = "demon/dland2.wav";

    // A stone seen in the open falls into the pool.
    edict_t *stone = Spawn({64, 64, 100}, kSmallMins, kSmallMaxs, SOLID_BOX, MOVETYPE_TOSS);
    stone->v.water_type = CONTENTS_EMPTY;
    std::vector<std::array<int, 3>> heard;
    for (int i = 0; i < 10; i++) {
        SZ_Clear(&sv.datagram);
        w.Frames(1);
        for (const auto &s : FrameSounds()) heard.push_back(s);
    }
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (std::array<int, 3>{NUM_FOR_EDICT(stone), 0, 1}));

    // A monster that falls faster than a tenth of gravity lands with a thud;
    // one that only settles does not.
    edict_t *hard = Spawn({200, 200, 90}, {-16, -16, -24}, {16, 16, 32}, SOLID_SLIDEBOX, MOVETYPE_STEP);
    edict_t *soft = Spawn({100, 200, 24.5f}, {-16, -16, -24}, {16, 16, 32}, SOLID_SLIDEBOX, MOVETYPE_STEP);
    heard.clear();
    for (int i = 0; i < 10; i++) {
        SZ_Clear(&sv.datagram);
        w.Frames(1);
        for (const auto &s : FrameSounds())
            if (s[2] == 2) heard.push_back(s);
    }
    EXPECT_TRUE(PR_TruncToInt(soft->v.flags) & FL_ONGROUND);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (std::array<int, 3>{NUM_FOR_EDICT(hard), 0, 2}));
}

TEST(PhysicsMove, NaNVelocityAndOriginAreRepairedAndSpeedIsClamped) {
    PhysicsWorld w;
    edict_t *e = Spawn({128, 128, 64}, kSmallMins, kSmallMaxs, SOLID_BOX, MOVETYPE_FLY);
    e->v.classname = PR_SetEngineString("rocket");
    e->v.velocity[0] = NAN;
    e->v.velocity[1] = 5000;
    e->v.velocity[2] = -5000;
    e->v.origin[1] = NAN;
    testing::internal::CaptureStdout();
    SV_SanitizeVelocity(e);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Got a NaN velocity on rocket\n"), std::string::npos);
    EXPECT_NE(out.find("Got a NaN origin on rocket\n"), std::string::npos);
    EXPECT_EQ(Vec3({e->v.velocity[0], e->v.velocity[1], e->v.velocity[2]}), Vec3({0, 2000, -2000}));
    EXPECT_EQ(e->v.origin[1], 0);
}

}  // namespace
