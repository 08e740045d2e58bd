// The signon commands, driven end to end: the test client joins the sample
// level through the loopback and answers every stage; refusals, restored
// levels and a signon too large for any client message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host.h"
#include "lib/sample_game.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/protocol.h"
#include "server/server.h"
#include "support/sv_env.h"
#include "support/sv_level.h"
#include "support/test_client.h"

namespace {

struct Signon : testing::Test {
    CoreScratch scratch;
    TestClient client;

    void Start(int maxclients = 1) {
        SvEnv_Init(scratch, SvEnv_SampleGame(), maxclients);
        ASSERT_TRUE(SvEnv_Spawn("start"));
    }
    // Frames until the slot has spawned; the stage numbers the client has
    // seen after each frame go to *stages.
    void Join(std::vector<size_t> *stages = nullptr, std::string *out = nullptr) {
        ASSERT_TRUE(client.Connect());
        if (out) testing::internal::CaptureStdout();
        for (int frame = 0; frame < 8 && !svs.clients[0].spawned; frame++) {
            ASSERT_TRUE(SvLevel_Frame(&client));
            if (stages) stages->push_back(client.signons.size());
        }
        if (out) *out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(svs.clients[0].spawned, 1);
        ASSERT_EQ(client.error, "");
    }
};

TEST_F(Signon, EachStageTakesAFrameAndTheClientEndsUpSpawned) {
    Start();
    std::vector<size_t> stages;
    std::string out;
    Join(&stages, &out);
    // Stage 1 with the server info, then one stage per frame, and "begin" in the fourth.
    EXPECT_EQ(stages, (std::vector<size_t>{1, 2, 3, 3}));
    EXPECT_EQ(client.signons, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(client.commands_sent, (std::vector<std::string>{"prespawn", "spawn ", "begin"}));
    EXPECT_NE(out.find("unconnected entered the game\n"), std::string::npos) << out;

    // The server info: the precache lists from slot 1 and the program's CRC.
    EXPECT_EQ(client.serverinfo.protocol, GAME_PROTOCOL_VERSION);
    EXPECT_EQ(client.serverinfo.models, SvEnv_SampleModels());
    EXPECT_EQ(client.serverinfo.sounds, SvEnv_SampleSounds());
    ASSERT_FALSE(client.prints.empty());
    EXPECT_EQ(client.prints[0], "\x02\nVERSION 1.09 SERVER (" + std::to_string(int(pr_crc)) + " CRC)");

    // Prespawn brought the baselines, spawn the client state.
    EXPECT_EQ(client.baselines.count(1), 1u);
    EXPECT_EQ(client.baselines[1].model, SvEnv_SampleModelIndex(SAMPLE_PLAYER_MODEL));
    EXPECT_EQ(client.names[0], "unconnected");
    EXPECT_EQ(client.lightstyles.size(), size_t(MAX_LIGHTSTYLES));
    EXPECT_EQ(client.lightstyles[0], "m");
    for (int stat = STAT_TOTAL_SECRETS; stat <= STAT_KILLED_MONSTERS; stat++) EXPECT_EQ(client.stats.count(stat), 1u);
    EXPECT_EQ(client.setangle_count, 2);  // the stage's own, and the placed player's fixed angle
    EXPECT_FLOAT_EQ(client.setangle[1], SAMPLE_START_YAW);
    EXPECT_GE(client.clientdata_count, 1);
    EXPECT_EQ(client.clientdata.health, 100);

    // Spawned: the next frame is a datagram with the player's own entity.
    ASSERT_TRUE(SvLevel_Frame(&client));
    ASSERT_NE(client.Entity(1), nullptr);
    EXPECT_EQ(client.received.back().type, 2);
}

TEST_F(Signon, TheCommandsRefuseTheLocalConsole) {
    Start();
    for (const char *name : {"prespawn", "spawn", "begin"}) {
        std::string out = SvEnv_Command(std::string(name) + "\n");
        std::string expect = std::string(name) + " is not valid from the console\n";
        EXPECT_NE(out.find(expect), std::string::npos) << out;
    }
    EXPECT_EQ(svs.clients[0].active, 0);
}

TEST_F(Signon, ASpawnedClientCannotSignOnAgain) {
    Start();
    Join();
    size_t reliable_before = 0;
    for (const TestReceived &m : client.received) reliable_before += m.type == 1;
    for (const char *again : {"prespawn", "spawn"}) {
        client.Command(again);
        client.Pump();
        testing::internal::CaptureStdout();
        ASSERT_TRUE(SvLevel_Frame(&client));
        std::string out = testing::internal::GetCapturedStdout();
        std::string expect = std::string(again) == "prespawn" ? "prespawn not valid -- allready spawned\n"
                                                             : "Spawn not valid -- allready spawned\n";
        EXPECT_NE(out.find(expect), std::string::npos) << out;
    }
    size_t reliable_after = 0;
    for (const TestReceived &m : client.received) reliable_after += m.type == 1;
    EXPECT_EQ(reliable_after, reliable_before);
    EXPECT_EQ(client.error, "");
}

TEST_F(Signon, ARestoredLevelKeepsThePlayerAndUnpauses) {
    Start();
    sv.loadgame = 1;
    sv.paused = 1;
    edict_t *player = EDICT_NUM(1);
    player->v.health = 42;
    player->v.angles[0] = 45;  // angles a byte holds exactly
    player->v.angles[1] = 135;
    player->v.angles[2] = 30;
    std::string out;
    Join(nullptr, &out);
    EXPECT_EQ(sv.paused, 0);
    EXPECT_EQ(player->v.health, 42);
    EXPECT_EQ(out.find("entered the game"), std::string::npos) << out;
    // The saved roll does not come back.
    EXPECT_FLOAT_EQ(client.setangle[0], 45);
    EXPECT_FLOAT_EQ(client.setangle[1], 135);
    EXPECT_FLOAT_EQ(client.setangle[2], 0);
    EXPECT_EQ(client.clientdata.health, 42);
    EXPECT_EQ(client.signons, (std::vector<int>{1, 2, 3}));
}

TEST_F(Signon, EverySlotIsDescribedAndUnusedOnesAreEmpty) {
    Start(4);
    Join();
    ASSERT_EQ(client.names.size(), 4u);
    for (int slot = 1; slot < 4; slot++) {
        EXPECT_EQ(client.names[slot], "") << slot;
        EXPECT_EQ(client.frags[slot], 0) << slot;
        EXPECT_EQ(client.colors[slot], 0) << slot;
    }
}

TEST_F(Signon, AClientBackFromBeforeTheLevelIsNotAnnouncedOnStandardOutput) {
    Start();
    ASSERT_TRUE(client.Connect());
    // Connected long before this level's clock began.
    client_slot_t *slot = &svs.clients[0];
    ASSERT_TRUE(SvLevel_Frame(&client));
    ASSERT_EQ(slot->active, 1);
    slot->netconnection->connectTime -= 100;
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 6 && !slot->spawned; frame++) ASSERT_TRUE(SvLevel_Frame(&client));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(slot->spawned, 1);
    EXPECT_EQ(out.find("entered the game\n"), std::string::npos) << out;
}

TEST_F(Signon, ASignonLargerThanAnyClientMessageEndsTheGame) {
    Start();
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(SvLevel_Frame(&client));
    // The level's signon holds baselines up to 8192 bytes; 7999 of them and
    // the stage marker do not fit the 8000 of a client message.
    sv.signon.cur_size = MAX_CLIENT_MESSAGE - 1;
    std::string out;
    testing::internal::CaptureStdout();
    bool completed = SvLevel_Frame(&client);
    out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(completed);
    EXPECT_NE(out.find("Host_Error: Host_Prespawn_f: the level's signon of 7999 bytes does not fit a client "
                       "message of 8000\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(sv.active, 0);

    // One byte less fits, stage marker included.
    ASSERT_TRUE(SvEnv_Spawn("start"));
    client = TestClient{};
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(SvLevel_Frame(&client));
    sv.signon.cur_size = MAX_CLIENT_MESSAGE - 2;
    ASSERT_TRUE(SvLevel_Frame(&client));
    EXPECT_EQ(svs.clients[0].message.overflowed, 0);
}

// The level changes while the client's answer to a stage of the old level
// is still on its way (the parameter: how many stages it has seen): that
// answer must not cut the new level's sign-on short.
struct StaleSignon : Signon, testing::WithParamInterface<size_t> {};

TEST_P(StaleSignon, AnAnswerFromBeforeALevelChangeIsIgnored) {
    size_t stages_before = GetParam();
    Start();
    ASSERT_TRUE(client.Connect());
    for (int frame = 0; frame < 8 && client.signons.size() < stages_before; frame++) ASSERT_TRUE(SvLevel_Frame(&client));
    ASSERT_EQ(client.signons.size(), stages_before);
    ASSERT_EQ(svs.clients[0].spawned, 0);
    size_t prints_before = client.prints.size();

    ASSERT_TRUE(SvEnv_Spawn("start"));  // as "changelevel" does, the slot kept
    ASSERT_EQ(svs.clients[0].active, 1);
    for (int frame = 0; frame < 10 && !svs.clients[0].spawned; frame++) ASSERT_TRUE(SvLevel_Frame(&client));

    EXPECT_EQ(svs.clients[0].spawned, 1);
    EXPECT_EQ(client.error, "");
    // The new level's server information arrived, then its three stages in order.
    EXPECT_GT(client.prints.size(), prints_before);
    std::vector<int> after(client.signons.begin() + long(stages_before), client.signons.end());
    EXPECT_EQ(after, (std::vector<int>{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Stage, StaleSignon, testing::Values(size_t(1), size_t(2), size_t(3)));

}  // namespace
