// Cost of the per-frame send (SV_SendClientMessages) with 16 spawned clients
// and 200 entities in a generated hall of 12 x 12 pillars: per frame and per
// client, with what each client's datagram carried. The clients' ends are
// loopback records of the bench's own whose queues are emptied every frame,
// so the cost is the server's (visibility, deltas, client data, the copy
// into the peer's queue).
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/zone.h"
#include "lib/bsp.h"
#include "models/model.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "support/core_env.h"
#include "support/world_level.h"

namespace {

constexpr int GRID = 12;
constexpr int CLIENTS = 16;
constexpr int ENTITIES = 200;
const char *const MAP = "maps/sendbench.bsp";

// Both ends of every client's connection: [i] is the server's, [CLIENTS + i] the client's.
ksocket_t ends[2 * CLIENTS];

uint32_t Next(uint32_t *r) {
    *r = *r * 1103515245u + 12345u;
    return *r >> 8;
}

// A point in a corridor between the pillars, at standing height.
void OpenPoint(uint32_t *r, float out[3]) {
    out[0] = float(128 * (1 + Next(r) % (GRID - 1)));
    out[1] = float(64 + Next(r) % (128 * GRID - 128));
    out[2] = 24;
}

edict_t *Mover(const float origin[3], string_t model) {
    const float mins[3] = {-16, -16, -24}, maxs[3] = {16, 16, 32};
    edict_t *e = WorldLevel_Spawn(origin, mins, maxs, SOLID_SLIDEBOX, MOVETYPE_STEP);
    e->v.model = model;
    e->v.model_index = 3;
    // Away from its baseline, as a moving entity is: position, yaw and frame.
    VectorCopy(origin, e->baseline.origin);
    e->baseline.origin[0] -= 20;
    e->baseline.modelindex = 3;
    e->v.angles[1] = 90;
    e->v.frame = 2;
    SV_LinkEdict(e, 0);  // again: only an entity with a model is listed in leaves
    return e;
}

void Connect(client_slot_t *client, int i) {
    ksocket_t *server = &ends[i], *peer = &ends[CLIENTS + i];
    memset(server, 0, sizeof *server);
    memset(peer, 0, sizeof *peer);
    server->canSend = peer->canSend = 1;
    server->driverLink = peer;
    peer->driverLink = server;
    server->id = uint32_t(i + 1);
    client->netconnection = server;
}

void StartLevel() {
    static bool once = false;
    CoreEnv_Init();
    if (!once) {
        Mod_Init();
        SV_Init();
        WorldLevel_PutMap(MAP, BspBuild(BspPillarHall(GRID)));
        once = true;
    }
    WorldLevel_Restart(ProgsBuilder(), MAP, CLIENTS);
    sv.datagram = sizebuf_t{0, 0, sv.datagram_buf, MAX_DATAGRAM, 0};
    sv.reliable_datagram = sizebuf_t{0, 0, sv.reliable_datagram_buf, MAX_DATAGRAM, 0};
    sv.signon = sizebuf_t{0, 0, sv.signon_buf, MAX_SIGNON, 0};
    sv.active = 1;
    sv.state = SS_ACTIVE;
    svs.maxclientslimit = CLIENTS;
    svs.clients = static_cast<client_slot_t *>(Hunk_AllocName(CLIENTS * int(sizeof(client_slot_t)), "clients"));

    uint32_t r = 7;
    string_t model = PR_SetEngineString("progs/player.mdl");
    for (int i = 0; i < ENTITIES; i++) {
        float origin[3];
        OpenPoint(&r, origin);
        Mover(origin, model);
    }
    for (int i = 0; i < CLIENTS; i++) {
        client_slot_t *client = &svs.clients[i];
        client->active = client->spawned = 1;
        client->edict = EDICT_NUM(i + 1);
        client->message = sizebuf_t{1, 0, client->message_buf, MAX_CLIENT_MESSAGE, 0};
        Connect(client, i);
        edict_t *player = client->edict;
        ED_ClearEdict(player);
        OpenPoint(&r, player->v.origin);
        VectorSet(player->v.mins, -16, -16, -24);
        VectorSet(player->v.maxs, 16, 16, 32);
        VectorSet(player->v.view_offset, 0, 0, 22);
        VectorSet(player->v.velocity, 120, 40, 0);
        player->v.flags = FL_ONGROUND;
        player->v.health = 100;
        player->v.model = model;
        player->v.model_index = 3;
        player->v.movetype = MOVETYPE_WALK;
        player->v.solid = SOLID_SLIDEBOX;
        SV_LinkEdict(player, 0);
    }
}

void BM_SendClientMessages(benchmark::State &state) {
    StartLevel();
    int64_t frames = 0, bytes = 0;
    for (auto _ : state) {
        SV_SendClientMessages();
        // The clients read everything at once.
        for (int i = 0; i < CLIENTS; i++) {
            ksocket_t *peer = &ends[CLIENTS + i];
            bytes += peer->recvLength;
            peer->recvLength = 0;
        }
        frames++;
    }
    state.counters["per_client"] =
        benchmark::Counter(double(frames) * CLIENTS, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The loopback queue's record header (4 bytes) is in the count.
    state.counters["bytes_per_client"] = double(bytes) / double(frames * CLIENTS);
}
BENCHMARK(BM_SendClientMessages)->Unit(benchmark::kMicrosecond);

}  // namespace
