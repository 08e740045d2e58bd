// Reading what clients send: moves and their ping samples, string commands
// through the allow-list, disconnects, broken messages, and when a read
// move turns into movement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cvar.h"
#include "core/host.h"
#include "core/keys.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/protocol.h"
#include "server/server.h"
#include "support/sv_env.h"
#include "support/sv_level.h"
#include "support/test_client.h"

namespace {

// Plays a loopback client against the sample level and checks what the server keeps of its input.
// Join fills slot with the server's own record of that client, so it comes before anything that
// reads slot. A test then queues a message through client or SendRaw, and Frame runs the server
// frame that reads it and hands back the printed text to search. DisconnectRuns gives a figure
// that grows when the game's ClientDisconnect executes, so tests compare it before and after.
int DisconnectRuns() { return ED_LookupFunction("ClientDisconnect")->profile; }

struct ClientInput : testing::Test {
    CoreScratch scratch;
    TestClient client;
    client_slot_t *slot = nullptr;

    void Join(int maxclients = 1) {
        // A fatal assertion inside the helper returns only from the helper; the wrapper turns it
        // into a return from Join too.
        ASSERT_NO_FATAL_FAILURE(SvLevel_JoinSampleStart(scratch, &client, &slot, maxclients));
    }
    // One server frame; returns what it printed on standard output.
    std::string Frame() {
        testing::internal::CaptureStdout();
        // EXPECT, because the ASSERT macros need a void function. A failed frame also still
        // reaches the call below, which ends the capture.
        EXPECT_TRUE(SvLevel_Frame(&client));
        return testing::internal::GetCapturedStdout();
    }
    // Bypasses the client's own message builders, so a test can send bytes they would not produce.
    // Both sizes equal the byte count, so nothing is added to the message.
    void SendRaw(const std::vector<uint8_t> &bytes) {
        std::vector<uint8_t> copy = bytes;
        sizebuf_t buf = {0, 0, copy.data(), int(copy.size()), int(copy.size())};
        NET_SendUnreliableMessage(client.socket, &buf);
    }
};

TEST_F(ClientInput, AllowedWordsRunInAnyCaseAndOthersOnlyLeaveADeveloperLine) {
    Join();
    // The refusals are developer output, so the "unconnected tried to" cases depend on this
    // setting.
    Cvar_Set("developer", "1");
    struct Case {
        const char *line;
        const char *printed;
    } cases[] = {
        // Running prespawn again is refused by the command itself: proof that it ran.
        {"PreSpawn", "prespawn not valid -- allready spawned\n"},
        {"  prespawn", "prespawn not valid -- allready spawned\n"},
        {"prespawnx", "unconnected tried to prespawnx\n"},
        {"quit", "unconnected tried to quit\n"},
        {"echo hello", "unconnected tried to echo hello\n"},
    };
    for (const Case &t : cases) {
        client.Command(t.line);
        client.Pump();
        std::string out = Frame();
        EXPECT_NE(out.find(t.printed), std::string::npos) << t.line << ": " << out;
        // Only the developer line names it: echo itself never ran.
        size_t first = out.find("hello"), last = out.rfind("hello");
        // Lines without the word give npos twice, which compares equal. For "echo hello" the
        // refusal holds the single hit; a second one printed by echo would set the two positions
        // apart.
        EXPECT_EQ(first, last) << out;
        EXPECT_EQ(slot->active, 1);
    }
}

TEST_F(ClientInput, AMoveSetsTheViewButtonsImpulseAndAPingSample) {
    Join();
    const float angles[3] = {45, 90, 0};
    client.server_time = float(sv.time) - 0.25f;
    client.Move(200, -50, 10, angles, BUTTON_ATTACK | BUTTON_JUMP, 7);
    int pings = slot->num_pings;
    // Worked out before Frame, against the clock the server reads the move by. Subtracting the
    // stored float instead of writing 0.25 keeps its rounding in the expected value.
    double sample = sv.time - client.server_time;
    Frame();
    entity_vars_t &v = slot->edict->v;
    EXPECT_FLOAT_EQ(slot->cmd.forwardmove, 200);
    EXPECT_FLOAT_EQ(slot->cmd.sidemove, -50);
    EXPECT_FLOAT_EQ(slot->cmd.upmove, 10);
    EXPECT_FLOAT_EQ(v.view_angles[0], 45);
    EXPECT_FLOAT_EQ(v.view_angles[1], 90);
    EXPECT_EQ(v.button_attack, 1);
    EXPECT_EQ(v.button_jump, 1);
    EXPECT_EQ(v.impulse, 7);
    EXPECT_EQ(slot->num_pings, pings + 1);
    EXPECT_NEAR(slot->ping_times[pings % NUM_PING_TIMES], sample, 1e-4);

    // Two moves in one frame: both are read, the second stands. Impulse 0
    // leaves the last impulse for the game program to clear.
    client.Move(100, 0, 0, angles, 0, 0);
    client.Move(-300, 0, 0, angles, BUTTON_JUMP, 0);
    Frame();
    EXPECT_FLOAT_EQ(slot->cmd.forwardmove, -300);
    EXPECT_EQ(v.button_attack, 0);
    EXPECT_EQ(v.button_jump, 1);
    EXPECT_EQ(v.impulse, 7);
    // One sample from the first frame and two from the second: a move that is overridden by a
    // later one still counts for the ping.
    EXPECT_EQ(slot->num_pings, pings + 3);
}

TEST_F(ClientInput, PingSamplesWrapAroundTheirRing) {
    Join();
    for (int i = 0; i < NUM_PING_TIMES + 3; i++) {
        client.server_time = float(sv.time) - 0.01f * float(i + 1);
        client.Move(0);
        Frame();
    }
    // The counter runs on past the ring's size; only its remainder picks the entry to write.
    EXPECT_EQ(slot->num_pings, NUM_PING_TIMES + 3);
    // The 17th sample landed on the first.
    EXPECT_NEAR(slot->ping_times[0], 0.17, 1e-3);
    // Sample i is 0.01 x (i + 1). The three samples past the end overwrote entries 0 to 2, so
    // entry 3 still holds its first value, 0.04.
    EXPECT_NEAR(slot->ping_times[3], 0.04, 1e-3);
}

TEST_F(ClientInput, DisconnectingRunsTheGamesDisconnectFunction) {
    Join();
    int runs = DisconnectRuns();
    client.Disconnect();
    std::string out = Frame();
    EXPECT_EQ(slot->active, 0);
    EXPECT_GT(DisconnectRuns(), runs);
    EXPECT_NE(out.find("Client unconnected removed\n"), std::string::npos) << out;
    EXPECT_EQ(net_activeconnections, 0);
}

// The first message has a valid nop ahead of the bad byte, so the reader fails on its second
// command. The next is a move cut off after two bytes, which runs the reader off the end. The last
// is a lone 0, which is no command either.
TEST_F(ClientInput, BrokenMessagesDropTheClient) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char *printed;
    } cases[] = {
        {{clc_nop, 9}, "SV_ReadClientMessage: unknown command char\n"},
        {{clc_move, 0, 0}, "SV_ReadClientMessage: badread\n"},
        {{0}, "SV_ReadClientMessage: unknown command char\n"},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.printed);
        // slot is null only in the first round. Each case ends with the client dropped, so later
        // rounds spawn the level again and sign on a fresh client. The old socket is closed first
        // because the assignment overwrites the pointer to it.
        if (slot) {
            ASSERT_TRUE(SvEnv_Spawn("start"));
            if (client.socket) NET_Close(client.socket);
            client = TestClient{};
            ASSERT_TRUE(SvLevel_SignOn(&client));
            slot = SvLevel_LoopbackSlot();
        } else {
            Join();
        }
        ASSERT_NE(slot, nullptr);
        SendRaw(t.bytes);
        std::string out = Frame();
        EXPECT_NE(out.find(t.printed), std::string::npos) << out;
        EXPECT_EQ(slot->active, 0);
    }
}

TEST_F(ClientInput, AClientStillSigningOnDoesNotMove) {
    SvEnv_Init(scratch, SvEnv_SampleGame(), 1);
    ASSERT_TRUE(SvEnv_Spawn("start"));
    // Set before Connect, and with Join left out, so that the client has a slot but does not get
    // through signing on.
    client.auto_signon = false;
    ASSERT_TRUE(client.Connect());
    // The server takes up the connection during a frame, so the slot is looked up only afterwards.
    Frame();
    slot = SvLevel_LoopbackSlot();
    ASSERT_NE(slot, nullptr);
    client.Move(200);
    Frame();
    EXPECT_EQ(slot->num_pings, 1);  // read...
    EXPECT_EQ(slot->cmd.forwardmove, 0);  // ...and forgotten
}

// Moves forward for a frame with the keys at dest; true when the player got
// any velocity from it.
bool MovedWithKeysAt(ClientInput &t, key_dest_t dest) {
    key_dest = dest;
    edict_t *player = t.slot->edict;
    // Cleared so that any speed found after the frame was gained in that frame.
    VectorClear(player->v.velocity);
    t.client.Move(200);
    t.Frame();
    // key_dest is global; putting it back keeps the console setting out of later calls and tests.
    key_dest = KD_GAME;
    EXPECT_FLOAT_EQ(t.slot->cmd.forwardmove, 200);  // read in any case
    return Length(player->v.velocity) > 0;
}

TEST_F(ClientInput, ASinglePlayerGameStandsStillWhileTheConsoleHasTheKeys) {
    Join(1);
    EXPECT_FALSE(MovedWithKeysAt(*this, KD_CONSOLE));
    // The same client moves once the keys are back, which shows that key_dest alone held it still
    // above.
    EXPECT_TRUE(MovedWithKeysAt(*this, KD_GAME));
}

TEST_F(ClientInput, AGameForSeveralPlayersKeepsMovingWhateverHasTheKeys) {
    // Only one client joins; it is the limit of two slots, not the number of players present, that
    // lifts the hold.
    Join(2);
    EXPECT_TRUE(MovedWithKeysAt(*this, KD_CONSOLE));
}

}  // namespace
