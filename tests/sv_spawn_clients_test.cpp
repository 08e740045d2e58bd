// Client slots: accepting connections, the server info of the first signon
// stage, spawn parameters, and what a running level's clients get when the
// server spawns a new one.
#include <gtest/gtest.h>

#include <string>

#include "client/client.h"
#include "core/cvar.h"
#include "core/host.h"
#include "lib/sample_game.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/protocol.h"
#include "server/server.h"
#include "support/sv_env.h"
#include "support/sv_level.h"
#include "support/test_client.h"
#include "support/vm_env.h"

namespace {

// What a client makes of a slot's reliable message: the first signon stage.
TestClient Decoded(const client_slot_t &slot) {
    TestClient c;
    c.auto_signon = false;
    c.Decode(slot.message.data, slot.message.cur_size);
    return c;
}

TEST(ClientSlots, LoopbackConnectionGetsASlotAndTheServerInfo) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame(), 2);
    Cvar_Set("developer", "1");
    ASSERT_TRUE(SvEnv_Spawn("start"));
    svs.clients[0].active = 1;  // the first slot is taken: the newcomer gets the second
    ksocket_t *client_end = NET_Connect("local");
    ASSERT_NE(client_end, nullptr);

    testing::internal::CaptureStdout();
    SV_CheckForNewClients();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Client LOCAL connected\n");
    EXPECT_EQ(net_activeconnections, 1);

    client_slot_t *c = &svs.clients[1];
    EXPECT_EQ(c->active, 1);
    EXPECT_EQ(c->spawned, 0);
    EXPECT_EQ(c->send_signon, 1);
    EXPECT_EQ(c->privileged, 0);
    EXPECT_STREQ(c->name, "unconnected");
    EXPECT_EQ(c->edict, EDICT_NUM(2));
    EXPECT_NE(c->netconnection, nullptr);
    EXPECT_EQ(c->message.allow_overflow, 1);
    EXPECT_EQ(c->message.max_size, 8000);
    EXPECT_EQ(c->spawn_parms[0], 100);  // from the program's SetNewParms

    TestClient info = Decoded(*c);
    EXPECT_EQ(info.error, "");
    EXPECT_EQ(info.prints, (std::vector<std::string>{"\x02\nVERSION 1.09 SERVER (" + std::to_string(int(pr_crc)) + " CRC)"}));
    EXPECT_EQ(info.serverinfo.protocol, 15);
    EXPECT_EQ(info.serverinfo.maxclients, 2);
    EXPECT_EQ(info.serverinfo.gametype, GAMETYPE_DEATHMATCH);
    EXPECT_EQ(info.serverinfo.title, "The Sample Hall");
    EXPECT_EQ(info.serverinfo.models, SvEnv_SampleModels());
    EXPECT_EQ(info.serverinfo.sounds, SvEnv_SampleSounds());
    EXPECT_EQ(info.cdtrack, 2);
    EXPECT_EQ(info.cdtrack_loop, 2);
    EXPECT_EQ(info.view_entity, 2);
    EXPECT_EQ(info.signons, (std::vector<int>{1}));

    // Nothing else is pending: the next check takes no one.
    SV_CheckForNewClients();
    EXPECT_EQ(net_activeconnections, 1);
}

TEST(ClientSlots, GameTypeAndTitleAreSentAsTheyAre) {
    CoreScratch scratch;
    SvEnvGame game = SvEnv_SampleGame();
    game.maps[0].second.entities =
        "{\n\"classname\" \"worldspawn\"\n\"message\" \"100% %s done\"\n}\n";
    SvEnv_Init(scratch, game, 1);
    struct Case {
        const char *coop, *deathmatch;
        int gametype;
    } cases[] = {{"0", "0", GAMETYPE_COOP}, {"0", "1", GAMETYPE_DEATHMATCH}, {"1", "1", GAMETYPE_COOP}};
    for (const Case &c : cases) {
        Cvar_Set("coop", c.coop);
        Cvar_Set("deathmatch", c.deathmatch);
        ASSERT_TRUE(SvEnv_Spawn("start"));
        client_slot_t *slot = &svs.clients[0];
        *slot = client_slot_t{};
        slot->edict = EDICT_NUM(1);
        slot->message.data = slot->message_buf;
        slot->message.max_size = sizeof slot->message_buf;
        SV_WriteServerInfo(slot);
        TestClient info = Decoded(*slot);
        EXPECT_EQ(info.serverinfo.gametype, c.gametype) << c.coop << c.deathmatch;
        EXPECT_EQ(info.serverinfo.title, "100% %s done");
        EXPECT_EQ(info.cdtrack, 0);
        EXPECT_EQ(info.serverinfo.sounds, SvEnv_SampleSounds());
    }
}

TEST(ClientSlots, ClientOfARestoredLevelKeepsItsSpawnParameters) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame(), 1);
    ASSERT_TRUE(SvEnv_Spawn("start"));
    sv.loadgame = 1;
    for (int i = 0; i < NUM_SPAWN_PARMS; i++) svs.clients[0].spawn_parms[i] = float(i * 3);
    svs.clients[0].name[0] = 'x';
    ASSERT_NE(NET_Connect("local"), nullptr);
    SV_CheckForNewClients();
    ASSERT_EQ(svs.clients[0].active, 1);
    for (int i = 0; i < NUM_SPAWN_PARMS; i++) EXPECT_EQ(svs.clients[0].spawn_parms[i], float(i * 3)) << i;
    EXPECT_STREQ(svs.clients[0].name, "unconnected");
}

TEST(ClientSlots, NoFreeSlotIsFatal) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame(), 1);
    ASSERT_TRUE(SvEnv_Spawn("start"));
    svs.clients[0].active = 1;
    ASSERT_NE(NET_Connect("local"), nullptr);
    EXPECT_EXIT(SV_CheckForNewClients(), testing::ExitedWithCode(1), "Host_CheckForNewClients: no free clients");
}

TEST(ClientSlots, SpawningOverARunningLevelSendsReconnectAndNewServerInfo) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame(), 1);
    ASSERT_TRUE(SvEnv_Spawn("start"));
    ksocket_t *client_end = NET_Connect("local");
    ASSERT_NE(client_end, nullptr);
    SV_CheckForNewClients();
    ASSERT_EQ(svs.clients[0].active, 1);
    SZ_Clear(&svs.clients[0].message);

    // The local client runs the same line at once: it waits for the server information again.
    cls.signon_stage = SIGNON_COMPLETE;
    ASSERT_TRUE(SvEnv_Spawn("start"));
    EXPECT_EQ(cls.signon_stage, SIGNON_NONE);

    ASSERT_EQ(NET_GetMessage(client_end), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(net_message.data), size_t(net_message.cur_size)),
              std::string("\x09reconnect\n", 12));

    // The slot stays connected and is told about the new level.
    EXPECT_EQ(svs.clients[0].active, 1);
    EXPECT_EQ(svs.clients[0].edict, EDICT_NUM(1));
    TestClient info = Decoded(svs.clients[0]);
    EXPECT_EQ(info.error, "");
    EXPECT_EQ(info.signons, (std::vector<int>{1}));
    EXPECT_EQ(info.serverinfo.title, "The Sample Hall");
}

// The sample game's connect and placement functions, run by the signon.
TEST(ClientSlots, SampleGamePlacesThePlayerAtTheStartWhenItSignsOn) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame(), 1);
    Cvar_Set("developer", "1");
    ASSERT_TRUE(SvEnv_Spawn("start"));
    TestClient client;
    testing::internal::CaptureStdout();
    bool signed_on = SvLevel_SignOn(&client);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(signed_on) << client.error << out;
    EXPECT_EQ(client.error, "");
    EXPECT_NE(out.find("player placed\n"), std::string::npos) << out;

    edict_t *player = EDICT_NUM(1);
    EXPECT_STREQ(PR_GetString(player->v.classname), "player");
    EXPECT_EQ(player->v.origin[0], 64);
    EXPECT_EQ(player->v.origin[1], 192);
    // Placed one unit above the spot, then settled onto the floor by its frames.
    EXPECT_GE(player->v.origin[2], 24);
    EXPECT_LE(player->v.origin[2], 25);
    // The client is turned the start spot's way (its own moves steer the entity afterwards).
    EXPECT_GE(client.setangle_count, 1);
    EXPECT_NEAR(client.setangle[1], SAMPLE_START_YAW, 1.5);
    EXPECT_EQ(player->v.health, 100);  // the first spawn parameter of a new game
    EXPECT_EQ(player->v.model_index, SvEnv_SampleModelIndex(SAMPLE_PLAYER_MODEL));
    EXPECT_EQ(player->v.mins[2], -24);
    EXPECT_EQ(player->v.maxs[2], 32);
    EXPECT_EQ(player->v.view_offset[2], 22);
    EXPECT_EQ(client.serverinfo.title, "The Sample Hall");
    EXPECT_EQ(client.lightstyles[0], "m");
}

TEST(ClientSlots, ModelIndexLooksUpThePrecacheTable) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame(), 1);
    ASSERT_TRUE(SvEnv_Spawn("start"));
    EXPECT_EQ(SV_ModelIndex(nullptr), 0);
    EXPECT_EQ(SV_ModelIndex(""), 0);
    EXPECT_EQ(SV_ModelIndex("maps/start.bsp"), 1);
    EXPECT_EQ(SV_ModelIndex("*1"), 2);
    EXPECT_EQ(SV_ModelIndex("progs/player.mdl"), SvEnv_SampleModelIndex(SAMPLE_PLAYER_MODEL));
    // The names come from the program and the map: one not in the table ends the game.
    std::string out;
    EXPECT_FALSE(VmEnv_Catch([](void *) { SV_ModelIndex("progs/other.mdl"); }, nullptr, &out));
    EXPECT_NE(out.find("Host_Error: SV_ModelIndex: model progs/other.mdl not precached\n"), std::string::npos) << out;
    EXPECT_EQ(sv.active, 0);
}

// The level title and the precache names are the program's strings, which
// may be longer than a client's whole message: the message overflows (which
// drops that client) and the engine goes on.
TEST(ClientSlots, ServerInfoLongerThanTheMessageOverflowsIt) {
    CoreScratch scratch;
    SvEnv_Init(scratch, SvEnv_SampleGame(), 1);
    static const std::string huge(9000, 'x');
    struct Case {
        const char *what;
        void (*place)();
    } cases[] = {
        {"title", [] { sv.edicts->v.message = PR_SetEngineString(huge.c_str()); }},
        {"model name", [] { sv.model_precache[SvEnv_SampleModels().size() + 1] = huge.c_str(); }},
        {"sound name", [] { sv.sound_precache[SvEnv_SampleSounds().size() + 1] = huge.c_str(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SvEnv_Spawn("start"));
        c.place();
        client_slot_t *slot = &svs.clients[0];
        *slot = client_slot_t{};
        slot->edict = EDICT_NUM(1);
        slot->message.data = slot->message_buf;
        slot->message.max_size = sizeof slot->message_buf;
        slot->message.allow_overflow = 1;
        std::string out;
        EXPECT_TRUE(VmEnv_Catch([](void *s) { SV_WriteServerInfo(static_cast<client_slot_t *>(s)); }, slot, &out))
            << out;
        EXPECT_EQ(slot->message.overflowed, 1);
        EXPECT_LE(slot->message.cur_size, slot->message.max_size);
    }
}

}  // namespace
