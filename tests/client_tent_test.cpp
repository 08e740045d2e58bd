// Temporary entities and beams.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "client/client.h"
#include "models/model.h"
#include "support/client_env.h"
#include "support/core_start.h"

namespace {

// Sends hand-built server messages through the client's parser and checks the beams, segments and
// lights that come out. SetUp fixes client time at 10, so every expiry time in the tests is a
// plain number. Beam() stores a beam by way of the parser, then CL_UpdateTEnts turns the live
// beams into entries of cl_temp_entities and the visible list. The tests read and change those
// globals directly, so the order of parse, update and check matters. One last test leaves the beam
// models out and expects the game to end.
struct TempEntities : testing::Test {
    CoreScratch scratch;
    void SetUp() override {
        ClientEnv_WriteBeamModels(scratch.game());
        scratch.StartFileSystem();
        ClientEnv_Init();
        ClientEnv_NewLevel(1);
        cl.client_time = 10;
        // Loaded once here, so the tests see only what the beams print.
        for (const char *name : {"progs/bolt.mdl", "progs/bolt2.mdl", "progs/bolt3.mdl", "progs/beam.mdl"})
            testing::internal::CaptureStdout(), Mod_ForName(name, 1), testing::internal::GetCapturedStdout();
    }
    // Returns what the parser printed: an empty string means the beam was taken, which is how the
    // overflow test tells acceptance from refusal. The first three coordinates are the start, the
    // last three the end.
    static std::string Beam(int type, int entity, float x0, float y0, float z0, float x1, float y1, float z1) {
        ServerMessage m;
        m.Byte(svc_temp_entity).Byte(type).Short(entity).Coords(x0, y0, z0).Coords(x1, y1, z1);
        return ClientEnv_Parse(m);
    }
};

TEST_F(TempEntities, BeamIsDrawnAsSegmentsThirtyUnitsApart) {
    // A segment is placed while any length remains: 75 left puts one at 0, 45 left at 30, 15 left
    // at 60, and then the length is used up, so 75 units give three.
    Beam(TENT_LIGHTNING2, 5, 0, 0, 0, 75, 0, 0);
    CL_UpdateTEnts();
    ASSERT_EQ(cl_temp_entity_count, 3);
    ASSERT_EQ(cl_visible_count, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(cl_temp_entities[i].origin[0], 30.0f * i);
        // The visible list holds pointers into the pool, not copies, so both must describe the
        // same frame.
        EXPECT_EQ(cl_visible_entities[i], &cl_temp_entities[i]);
        EXPECT_STREQ(cl_temp_entities[i].model->name, "progs/bolt2.mdl");
        EXPECT_FLOAT_EQ(cl_temp_entities[i].angles[0], 0);
        EXPECT_FLOAT_EQ(cl_temp_entities[i].angles[1], 0);
        EXPECT_EQ(cl_temp_entities[i].colour_map, ClientEnv_ColourMap());
    }
}

TEST_F(TempEntities, BeamAngles) {
    struct Case {
        float dx, dy, dz, pitch, yaw;
    } cases[] = {
        {0, 0, 50, 90, 0},     // straight up
        {0, 0, -50, 270, 0},   // straight down
        {0, 40, 0, 0, 90},     // along y
        {-40, -40, 0, 0, 225},  // yaw below zero wraps
        {40, 0, -40, 315, 0},  // pitch below zero wraps
    };
    // The expected angles are brought into 0 to 360: the direction (-40, -40) has a yaw of -135,
    // which becomes 225, and a pitch of -45 becomes 315.
    for (const Case &c : cases) {
        // Reusing entity 5 replaces its beam, so pool entry 0 belongs to the current case.
        Beam(TENT_BEAM, 5, 0, 0, 0, c.dx, c.dy, c.dz);
        CL_UpdateTEnts();
        ASSERT_GE(cl_temp_entity_count, 1);
        EXPECT_FLOAT_EQ(cl_temp_entities[0].angles[0], c.pitch) << c.dx << " " << c.dy << " " << c.dz;
        EXPECT_FLOAT_EQ(cl_temp_entities[0].angles[1], c.yaw) << c.dx << " " << c.dy << " " << c.dz;
        // CL_UpdateTEnts restarts the pool count but not the visible count; without this the
        // segments of all cases would pile up in the visible list.
        cl_visible_count = 0;
    }
}

TEST_F(TempEntities, PlayersBeamFollowsThePlayer) {
    cl.view_entity = 1;
    CL_EntityNum(1);
    cl_entities[1].origin[0] = 100;
    cl_entities[1].origin[1] = 8;
    // The message says the beam starts at (0, 0, 0), but its entity is the view entity, so the
    // start is taken from that entity's origin. That leaves 60 units, two segments at 100 and 130;
    // from the sent start there would be six.
    Beam(TENT_LIGHTNING1, 1, 0, 0, 0, 160, 8, 0);
    CL_UpdateTEnts();
    EXPECT_FLOAT_EQ(cl_temp_entities[0].origin[0], 100);
    EXPECT_FLOAT_EQ(cl_temp_entities[0].origin[1], 8);
    EXPECT_EQ(cl_temp_entity_count, 2);
}

TEST_F(TempEntities, TwentyFifthBeamOverflowsUntilOneExpires) {
    // Different entities are needed to fill the list, as a repeated one would reuse its slot.
    // Client time stands still, so none of these beams expires meanwhile.
    for (int i = 0; i < MAX_BEAMS; i++) EXPECT_EQ(Beam(TENT_BEAM, 10 + i, 0, 0, 0, 1, 0, 0), "");
    EXPECT_EQ(Beam(TENT_BEAM, 99, 0, 0, 0, 1, 0, 0), "beam list overflow!\n");
    // The same entity renews its beam in place.
    EXPECT_EQ(Beam(TENT_BEAM, 12, 0, 0, 0, 1, 0, 0), "");

    // Any time before the current 10 makes the slot free. The beam that takes it lives 0.2
    // seconds, to 10.2.
    cl_beams[7].expire_time = 9;
    EXPECT_EQ(Beam(TENT_BEAM, 99, 0, 0, 0, 1, 0, 0), "");
    EXPECT_EQ(cl_beams[7].entity, 99);
    EXPECT_FLOAT_EQ(cl_beams[7].expire_time, 10.2f);
}

TEST_F(TempEntities, SegmentsStopWhenThePoolIsFull) {
    // 1200 units make 40 segments, so the two beams ask for 80, more than the pool holds.
    Beam(TENT_BEAM, 1, 0, 0, 0, 30 * 40, 0, 0);
    Beam(TENT_BEAM, 2, 0, 0, 0, 30 * 40, 0, 0);
    CL_UpdateTEnts();
    EXPECT_EQ(cl_temp_entity_count, MAX_TEMP_ENTITIES);
    EXPECT_EQ(CL_AllocTempEntity(), nullptr);

    // A visible list already full takes no segment either.
    cl_visible_count = MAX_VISIBLE_ENTITIES;
    CL_UpdateTEnts();
    // The beams are still alive here; the count is 0 because each update starts the pool again
    // before placing segments.
    EXPECT_EQ(cl_temp_entity_count, 0);
}

TEST_F(TempEntities, ExplosionsLightTheirPosition) {
    ServerMessage m;
    m.Byte(svc_temp_entity).Byte(TENT_EXPLOSION).Coords(8, 16, 24);
    // A colour count of 0 cycles through one colour instead of dividing by zero.
    m.Byte(svc_temp_entity).Byte(TENT_COLOR_EXPLOSION).Coords(-8, 0, 0).Byte(100).Byte(0);
    // These types carry a position and nothing more. None of them takes a light, so light 2 must
    // still have radius 0 below.
    for (int t : {TENT_SPIKE, TENT_SUPERSPIKE, TENT_GUNSHOT, TENT_TAR_EXPLOSION, TENT_WIZARD_SPIKE, TENT_KNIGHT_SPIKE,
                  TENT_LAVA_SPLASH, TENT_TELEPORT})
        m.Byte(svc_temp_entity).Byte(t).Coords(1, 2, 3);
    ClientEnv_Parse(m);

    const dynamic_light_t &a = cl_dynamic_lights[0], &b = cl_dynamic_lights[1];
    EXPECT_FLOAT_EQ(a.origin[1], 16);
    EXPECT_FLOAT_EQ(a.radius, 350);
    EXPECT_FLOAT_EQ(a.decay_rate, 300);
    EXPECT_FLOAT_EQ(a.expire_time, 10.5f);
    // Key 0 ties the light to no entity, so the two explosions get a light each instead of sharing
    // one.
    EXPECT_EQ(a.owner_key, 0);
    EXPECT_FLOAT_EQ(b.origin[0], -8);
    EXPECT_FLOAT_EQ(b.radius, 350);
    EXPECT_EQ(cl_dynamic_lights[2].radius, 0);
}

TEST_F(TempEntities, CutBeamEndsTheGame) {
    cls.conn_state = CONN_CONNECTED;
    cls.demo_loop_index = -1;
    ServerMessage m;
    // The start point is there but the end point is missing, so the parser runs out of bytes in
    // the middle of the beam.
    m.Byte(svc_temp_entity).Byte(TENT_BEAM).Short(1).Coords(0, 0, 0);
    bool ended = false;
    std::string printed = ClientEnv_ParseCatching(m, &ended);
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("CL_ParseServerMessage: Bad server message"), std::string::npos);
    // Nothing may be stored from a half-read beam, even though its type, entity and start were
    // complete.
    EXPECT_EQ(cl_beams[0].model, nullptr);
}

// A game without the beam models ends at its first beam, with the name of
// the model it lacks; the program goes on.
TEST(TempEntitiesWithoutBeamModels, ABeamEndsTheGame) {
    // Set up by hand because the fixture would write the very models that have to be absent.
    CoreScratch scratch;
    scratch.StartFileSystem();
    ClientEnv_Init();
    struct Case {
        int type;
        const char *model;
    } cases[] = {{TENT_LIGHTNING1, "progs/bolt.mdl"},
                 {TENT_LIGHTNING2, "progs/bolt2.mdl"},
                 {TENT_LIGHTNING3, "progs/bolt3.mdl"},
                 {TENT_BEAM, "progs/beam.mdl"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        // The error of the case before disconnected the client, so each case needs a new level and
        // a connected state again.
        ClientEnv_NewLevel(1);
        cls.conn_state = CONN_CONNECTED;
        cls.demo_loop_index = -1;
        ServerMessage m;
        m.Byte(svc_temp_entity).Byte(c.type).Short(1).Coords(0, 0, 0).Coords(64, 0, 0);
        bool ended = false;
        std::string printed = ClientEnv_ParseCatching(m, &ended);
        EXPECT_TRUE(ended);
        EXPECT_NE(printed.find(std::string("Host_Error: Mod_NumForName: ") + c.model + " not found\n"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(cls.conn_state, CONN_DISCONNECTED);
        for (const beam_t &b : cl_beams) EXPECT_EQ(b.model, nullptr);
    }
}

}  // namespace
