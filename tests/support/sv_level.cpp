/*
 * Builds a running level around a test's own program, or joins the sample game's level, and steps
 * the server one frame at a time. The level state lives in the globals sv and svs, which these
 * functions fill by hand, so SvLevel_Level has to run before slots are occupied on a hand-made
 * level. A frame runs the server under an abort point and then pumps the test client, and sign-on
 * is that same step repeated until the loopback slot has spawned.
 */
#include "support/sv_level.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/host.h"
#include "core/zone.h"
#include "net/net.h"
#include "net/net_loop.h"
#include "server/progs.h"
#include "server/protocol.h"
#include "support/net_env.h"
#include "support/sv_env.h"
#include "support/vm_env.h"

// Only the first call in a process has an effect. SvLevel_Level calls it with the default of 4
// slots, so a test that needs another limit must call it beforehand.
void SvLevel_Init(int maxclientslimit) {
    static bool initialized = false;
    if (initialized) return;
    initialized = true;
    NetEnvOptions options;
    options.maxclients = maxclientslimit;
    options.maxclientslimit = maxclientslimit;
    NetEnv_Init(options);
    // Commands are registered before the host counts as initialised.
    Host_InitCommands();
    SV_Init();
    VmEnv_Init();
}

void SvLevel_Level(const ProgsBuilder &builder, int maxclients) {
    SvLevel_Init();
    VmEnv_Load(builder, maxclients);
    // Clears the slots up to the limit, not just the maxclients about to be used, so no client of
    // an earlier level stays active.
    memset(svs.clients, 0, size_t(svs.maxclientslimit) * sizeof(client_slot_t));
    svs.maxclients = maxclients;

    sv.datagram = sizebuf_t{0, 0, sv.datagram_buf, MAX_DATAGRAM, 0};
    sv.reliable_datagram = sizebuf_t{0, 0, sv.reliable_datagram_buf, MAX_DATAGRAM, 0};
    sv.signon = sizebuf_t{0, 0, sv.signon_buf, MAX_SIGNON, 0};
    // Entity 0 is the world, so slot i owns entity i + 1: slot 0 has entity 1. The records must
    // already have been set up by VmEnv_Load.
    for (int i = 0; i < svs.maxclients; i++) svs.clients[i].edict = EDICT_NUM(i + 1);
    EDICT_NUM(0)->free = 0;
    sv.active = 1;
    sv.state = SS_ACTIVE;
}

client_slot_t *SvLevel_Occupy(int i, const char *name) {
    client_slot_t *client = &svs.clients[i];
    memset(client, 0, sizeof *client);
    client->active = 1;
    client->edict = EDICT_NUM(i + 1);
    K_strncpy(client->name, name, sizeof client->name);
    client->message = sizebuf_t{1, 0, client->message_buf, MAX_CLIENT_MESSAGE, 0};
    return client;
}

client_slot_t *SvLevel_Accept() {
    ksocket_t *sock = NET_AcceptNewConnection();
    if (!sock) return nullptr;
    for (int i = 0; i < svs.maxclients; i++) {
        if (svs.clients[i].active) continue;
        client_slot_t *client = SvLevel_Occupy(i, "unconnected");
        // Has to follow SvLevel_Occupy, which zeroes the whole slot and would wipe the connection.
        client->netconnection = sock;
        client->send_signon = 1;
        net_activeconnections++;
        // The first signon stage: the rest is the signon commands' work.
        MSG_WriteByte(&client->message, svc_signonnum);
        MSG_WriteByte(&client->message, 1);
        return client;
    }
    return nullptr;
}

bool SvLevel_Catch(void (*body)(void *), void *context, std::string *output) {
    return VmEnv_Catch(body, context, output);
}

static void ServerFrameBody(void *) { Host_ServerFrame(); }

bool SvLevel_Frame(TestClient *client, double frametime) {
    host_frametime = frametime;
    // Time moves only by the amount the test passes in, so results do not depend on how fast the
    // test runs.
    realtime += frametime;
    bool completed = SvLevel_Catch(ServerFrameBody, nullptr);
    // The client is pumped even when the frame ended in an error, so it still reads what was sent
    // before that.
    if (client) client->Pump();
    return completed;
}

// An answer queued while the client is pumped reaches the server in the next frame, so the stages
// need several rounds. A client that already has a socket is not connected again.
bool SvLevel_SignOn(TestClient *client, int frames) {
    if (!client->socket && !client->Connect()) return false;
    for (int i = 0; i < frames; i++) {
        SvLevel_Frame(client);
        if (client_slot_t *slot = SvLevel_LoopbackSlot(); slot && slot->spawned) return true;
    }
    return false;
}

int SvLevel_FindModel(const char *model) {
    // Starts at 1 to pass over the world, whose model is the level itself.
    for (int i = 1; i < sv.num_edicts; i++) {
        edict_t *e = EDICT_NUM(i);
        if (!e->free && !K_strcmp(PR_GetString(e->v.model), model)) return i;
    }
    return -1;
}

client_slot_t *SvLevel_LoopbackSlot() {
    for (int i = 0; i < svs.maxclients; i++)
        if (svs.clients[i].active && svs.clients[i].netconnection == loop_serverSocket) return &svs.clients[i];
    return nullptr;
}

// The ASSERT macros return from the enclosing function and so need it to be void, which is why the
// slot comes back through a pointer. They do not stop the caller.
void SvLevel_JoinSampleStart(CoreScratch &scratch, TestClient *client, client_slot_t **slot, int maxclients) {
    SvEnv_Init(scratch, SvEnv_SampleGame(), maxclients);
    ASSERT_TRUE(SvEnv_Spawn("start"));
    ASSERT_TRUE(SvLevel_SignOn(client));
    *slot = SvLevel_LoopbackSlot();
    ASSERT_NE(*slot, nullptr);
}
