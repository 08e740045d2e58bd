// The per-frame send to a signed-on test client in the sample level: the
// datagram and what may be left out of it, frags and reliable events, drops,
// held messages, keepalives and the one-frame muzzle flash.
#include <gtest/gtest.h>

#include <string>

#include "core/host.h"
#include "models/model.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/protocol.h"
#include "server/server.h"
#include "support/sv_env.h"
#include "support/sv_level.h"
#include "support/test_client.h"

namespace {

// The program's own counter for the function. Tests compare it before and after a step to tell
// whether the function ran.
int DisconnectRuns() { return ED_LookupFunction("ClientDisconnect")->profile; }

// Holds both ends of one connection: slot is the server's record and client the receiving peer.
// Tests change the server's state, call Send, then look at what the client decoded. scratch is
// declared first, so it is destroyed last.
struct FrameSend : testing::Test {
    CoreScratch scratch;
    TestClient client;
    client_slot_t *slot = nullptr;

    void Join(int maxclients = 1) {
        ASSERT_NO_FATAL_FAILURE(SvLevel_JoinSampleStart(scratch, &client, &slot, maxclients));
    }
    // The send step alone, with the frame's shared events as the test left them.
    void Send() {
        // The client reads at once, which leaves the connection free to take another reliable
        // message on the next call.
        SV_SendClientMessages();
        client.Pump();
    }
    int ReliableCount() const {
        int n = 0;
        // Type 1 is a reliable message; the frame's datagram arrives as type 2.
        for (const TestReceived &m : client.received) n += m.type == 1;
        return n;
    }
};

TEST_F(FrameSend, ASpawnedClientGetsTimeItsDataTheEntitiesAndTheEvents) {
    Join();
    // Drops events left from joining, so that the particle below is the only one in the datagram.
    SV_ClearDatagram();
    const float origin[3] = {64, 64, 32}, dir[3] = {0, 0, 1};
    SV_StartParticle(origin, dir, 5, 10);
    int data_before = client.clientdata_count;
    Send();

    const TestReceived &m = client.received.back();
    EXPECT_EQ(m.type, 2);
    ASSERT_GE(m.bytes.size(), 5u);
    EXPECT_EQ(m.bytes[0], svc_time);
    EXPECT_FLOAT_EQ(client.server_time, float(sv.time));
    EXPECT_EQ(client.clientdata_count, data_before + 1);
    EXPECT_NE(client.Entity(1), nullptr);  // the player
    EXPECT_NE(client.Entity(SvLevel_FindModel("*1")), nullptr);  // the door, in sight
    EXPECT_EQ(client.particle_count, 1);
    EXPECT_EQ(client.error, "");
}

TEST_F(FrameSend, SharedEventsThatDoNotFitBehindTheEntitiesAreLeftOut) {
    Join();
    // Updates of 6 bytes each, then 17 particles (204 bytes) of shared events.
    for (int entities : {50, 150}) {
        SCOPED_TRACE(entities);
        // Reuses the entities that exist and allocates the rest. The second pass rewrites the
        // first pass's 50 and goes on to 150.
        for (int n = 3; n < 3 + entities; n++) {
            edict_t *e = n < sv.num_edicts ? EDICT_NUM(n) : ED_Alloc();
            e->v.model = PR_SetEngineString("progs/player.mdl");
            e->v.model_index = 3;
            VectorSet(e->v.origin, float(32 + n % 100), 160, 32);
            e->v.angles[1] = 90;
            e->v.frame = 1;
            // The baseline differs in x, yaw and frame alone: flags 1, number 1, frame 1, x 2 and
            // yaw 1 make the 6 bytes. 50 updates take 300 bytes and leave room for the particles;
            // 150 take 900 and do not.
            e->baseline = entity_baseline_t{};
            e->baseline.modelindex = 3;
            VectorSet(e->baseline.origin, float(32 + n % 100) - 1, 160, 32);
            bsp_leaf_t *leaf = Mod_PointInLeaf(e->v.origin, sv.worldmodel);
            e->leaf_count = 1;
            // These entities are not linked, so their leaf is listed by hand. Visibility rows
            // leave out leaf 0, hence the 1 taken off the leaf's number.
            e->leaf_indices[0] = int16_t(leaf - sv.worldmodel->leaves - 1);
        }
        SV_ClearDatagram();
        const float v[3] = {0, 0, 0};
        for (int i = 0; i < 17; i++) SV_StartParticle(v, v, 0, 1);
        client.particle_count = 0;
        Send();
        size_t sent = client.received.back().bytes.size();
        EXPECT_EQ(client.particle_count, entities == 50 ? 17 : 0) << sent;
        EXPECT_LE(sent, size_t(MAX_DATAGRAM));
    }
}

// The game program wrote more shared events than the datagram holds: the
// frame's events are left out whole (what is there may end mid-message),
// and the next frame takes events again.
TEST_F(FrameSend, AnOverflowedSharedDatagramIsLeftOutForOneFrame) {
    Join();
    const float v[3] = {0, 0, 0};
    SV_ClearDatagram();
    SV_StartParticle(v, v, 0, 1);
    // Sets the flag by hand rather than filling the buffer. The size check below shows that a
    // flagged datagram takes no further event.
    sv.datagram.overflowed = 1;
    int held = sv.datagram.cur_size;
    SV_StartParticle(v, v, 0, 1);
    EXPECT_EQ(sv.datagram.cur_size, held);
    client.particle_count = 0;
    Send();
    EXPECT_EQ(client.particle_count, 0);
    EXPECT_EQ(client.error, "");
    EXPECT_EQ(client.received.back().type, 2);  // the frame itself went out

    // Clearing must reset the flag as well as the size, or the events of later frames would be
    // lost too.
    SV_ClearDatagram();
    EXPECT_EQ(sv.datagram.overflowed, 0);
    SV_StartParticle(v, v, 0, 1);
    Send();
    EXPECT_EQ(client.particle_count, 1);
}

TEST_F(FrameSend, FragChangesAndReliableEventsGoToEveryClientOnce) {
    Join();
    slot->edict->v.frags = 3;
    MSG_WriteByte(&sv.reliable_datagram, svc_print);
    MSG_WriteString(&sv.reliable_datagram, "to everyone\n");
    Send();
    EXPECT_EQ(client.frags[0], 3);
    ASSERT_FALSE(client.prints.empty());
    EXPECT_EQ(client.prints.back(), "to everyone\n");
    EXPECT_EQ(sv.reliable_datagram.cur_size, 0);
    // The slot remembers the count it last announced; a frag update is due only when the entity's
    // value differs from it.
    EXPECT_EQ(slot->old_frags, 3);

    // Nothing changed since: no reliable message this time.
    int reliable = ReliableCount();
    Send();
    EXPECT_EQ(ReliableCount(), reliable);
}

TEST_F(FrameSend, AReliableMessageWaitsUntilTheLastOneWasRead) {
    Join();
    // SV_ClientPrintf has no client argument and writes to host_client.
    host_client = slot;
    SV_ClientPrintf("first\n");
    SV_SendClientMessages();  // the client does not read it yet
    SV_ClientPrintf("second\n");
    // The first message is still unread, so the second stays in the slot's buffer, which is why
    // its size is above zero.
    SV_SendClientMessages();
    EXPECT_GT(slot->message.cur_size, 0);
    // Reading the first message frees the connection; the Send after it delivers the text that was
    // held.
    client.Pump();
    Send();
    EXPECT_EQ(slot->message.cur_size, 0);
    ASSERT_GE(client.prints.size(), 2u);
    EXPECT_EQ(client.prints[client.prints.size() - 2], "first\n");
    EXPECT_EQ(client.prints.back(), "second\n");
}

TEST_F(FrameSend, AnOverflowedMessageOrAFailedSendDropsWithoutAWord) {
    for (bool overflow : {true, false}) {
        SCOPED_TRACE(overflow ? "overflowed" : "connection gone");
        // The first pass joins. It ends with the client dropped, so the second pass needs a new
        // level, a fresh client and a new slot.
        if (!slot) {
            Join();
        } else {
            ASSERT_TRUE(SvEnv_Spawn("start"));
            client = TestClient{};
            ASSERT_TRUE(SvLevel_SignOn(&client));
            slot = SvLevel_LoopbackSlot();
            ASSERT_NE(slot, nullptr);
        }
        int runs = DisconnectRuns();
        int connections = net_activeconnections;
        if (overflow) {
            slot->message.overflowed = 1;
        } else {
            // The peer end closes without a goodbye.
            NET_Close(client.socket);
            // The null keeps the clean-up at the end of the loop from closing this socket a second
            // time.
            client.socket = nullptr;
        }
        client_slot_t *dropped = slot;
        Send();
        EXPECT_EQ(dropped->active, 0);
        EXPECT_EQ(dropped->message.overflowed, 0);
        // The drop is silent on both sides: the client is sent no disconnect message, and the
        // program's ClientDisconnect does not run.
        EXPECT_FALSE(client.disconnected);
        EXPECT_EQ(DisconnectRuns(), runs);
        EXPECT_EQ(net_activeconnections, connections - 1);
        // After an overflow only the server's end is gone, so the client's end is closed here.
        if (client.socket) NET_Close(client.socket);
        client.socket = nullptr;
    }
}

TEST_F(FrameSend, AClientSigningOnWithNothingToSayGetsAKeepaliveEveryFiveSeconds) {
    SvEnv_Init(scratch, SvEnv_SampleGame(), 1);
    ASSERT_TRUE(SvEnv_Spawn("start"));
    client.auto_signon = false;  // stays at stage 1
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(SvLevel_Frame(&client));
    slot = SvLevel_LoopbackSlot();
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->send_signon, 0);
    // Seconds since the slot's last message, and the total of keepalives received so far. Exactly
    // 5.0 is not yet enough, so the total stays at 1 there.
    struct Step {
        double after;
        int nops;
    } steps[] = {{4.9, 0}, {5.1, 1}, {5.0, 1}, {5.2, 2}};
    for (const Step &s : steps) {
        // last_message is read again in each pass, so every step is measured from the latest
        // message and not from the start of the test.
        realtime = slot->last_message + s.after;
        Send();
        EXPECT_EQ(client.nop_count, s.nops) << s.after;
    }
}

TEST_F(FrameSend, AMuzzleFlashIsSentInExactlyOneFrame) {
    Join();
    edict_t *player = slot->edict;
    player->v.effects = float(EFFECT_MUZZLE_FLASH | EFFECT_DIM_LIGHT);
    Send();
    ASSERT_NE(client.Entity(1), nullptr);
    EXPECT_EQ(client.Entity(1)->state.effects, EFFECT_MUZZLE_FLASH | EFFECT_DIM_LIGHT);
    // The server takes the flash bit off the entity itself once the frame is written and leaves
    // the other effects, so the next frame carries the dim light alone.
    EXPECT_EQ(player->v.effects, EFFECT_DIM_LIGHT);
    Send();
    EXPECT_EQ(client.Entity(1)->state.effects, EFFECT_DIM_LIGHT);
}

}  // namespace
