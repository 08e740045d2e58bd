// The sample game end to end: the test client signs on, walks under a
// forward move, runs into a wall, is stopped by friction once it lets go,
// and a game error during play leaves no server behind.
#include <gtest/gtest.h>

#include <string>

#include "core/host.h"
#include "server/edict.h"
#include "server/protocol.h"
#include "server/server.h"
#include "support/sv_env.h"
#include "support/sv_level.h"
#include "support/test_client.h"

namespace {

struct Walk : testing::Test {
    CoreScratch scratch;
    TestClient client;
    client_slot_t *slot = nullptr;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SvLevel_JoinSampleStart(scratch, &client, &slot));
        // The player lands on the floor.
        for (int i = 0; i < 10; i++) Step(0);
        ASSERT_TRUE(client.clientdata.bits & CD_ON_GROUND);
    }
    // One frame with this forward move, facing along yaw.
    void Step(float forward, float yaw = 90) {
        const float angles[3] = {0, yaw, 0};
        client.Move(forward, 0, 0, angles);
        ASSERT_TRUE(SvLevel_Frame(&client));
        ASSERT_EQ(client.error, "");
    }
    // The player's position as the client last saw it.
    const float *Seen() {
        const TestEntityUpdate *u = client.Entity(1);
        EXPECT_NE(u, nullptr);
        return u ? u->state.origin : slot->edict->v.origin;
    }
};

TEST_F(Walk, AForwardMoveWalksThePlayerUntilAWallStopsIt) {
    float start_y = Seen()[1];
    float start_x = Seen()[0];
    Step(200);
    Step(200);
    EXPECT_GT(Seen()[1], start_y);
    EXPECT_GT(client.clientdata.velocity[1], 0);  // sent as units / 16
    for (int i = 0; i < 40; i++) Step(200);
    // The far wall is at y = 256, the player 16 units wide of its middle.
    EXPECT_NEAR(Seen()[1], 240, 0.25f);
    EXPECT_NEAR(Seen()[0], start_x, 0.25f);
    EXPECT_EQ(client.clientdata.velocity[1], 0);
}

TEST_F(Walk, LettingGoStopsThePlayerByFriction) {
    for (int i = 0; i < 10; i++) Step(200, 0);  // along +x, half a second
    float moving = Seen()[0];
    EXPECT_GT(moving, 64 + 60);
    int frames = 0;
    while (slot->edict->v.velocity[0] != 0 && frames < 40) {
        Step(0, 0);
        frames++;
    }
    float stopped = Seen()[0];
    EXPECT_GT(stopped, moving);  // it slid on for a while...
    EXPECT_LT(frames, 20);       // ...and stopped well before the wall at x = 240
    EXPECT_LT(stopped, 230);
    EXPECT_EQ(client.clientdata.velocity[0], 0);
    EXPECT_EQ(slot->edict->v.velocity[0], 0);
}

TEST_F(Walk, AGameErrorDuringPlayLeavesNoServerAndTheHostGoesOn) {
    // The door's next think names a function the program does not have.
    edict_t *door = EDICT_NUM(SvLevel_FindModel("*1"));
    door->v.think_fn = 100000;
    door->v.next_think = door->v.local_time + 0.01f;  // a pusher thinks on its own clock
    testing::internal::CaptureStdout();
    bool completed = SvLevel_Frame(&client);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(completed);
    EXPECT_NE(out.find("Host_Error: PR_ExecuteProgram: NULL function\n"), std::string::npos) << out;
    EXPECT_EQ(sv.active, 0);
    EXPECT_EQ(slot->active, 0);
    EXPECT_TRUE(client.disconnected);
    EXPECT_NE(SvEnv_Command("echo still here\n").find("still here"), std::string::npos);
}

}  // namespace
