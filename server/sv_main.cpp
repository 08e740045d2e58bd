// The server's records, its variables, level spawning, new connections and
// the first signon stage, and the spawn parameters carried across levels.
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/sys.h"
#include "core/zone.h"
#include "models/model.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/progs.h"
#include "server/protocol.h"
#include "server/server.h"
#include "server/world.h"
#include "ui/screen.h"

server_t sv;
server_persistent_t svs;
client_slot_t *host_client;
edict_t *sv_player;

cvar_t sv_maxvelocity = {"sv_maxvelocity", "2000"};
cvar_t sv_gravity = {"sv_gravity", "800", 0, 1};
cvar_t sv_friction = {"sv_friction", "4", 0, 1};
cvar_t sv_edgefriction = {"edgefriction", "2"};
cvar_t sv_stopspeed = {"sv_stopspeed", "100"};
cvar_t sv_maxspeed = {"sv_maxspeed", "320", 0, 1};
cvar_t sv_accelerate = {"sv_accelerate", "10"};
cvar_t sv_idealpitchscale = {"sv_idealpitchscale", "0.8"};
cvar_t sv_aim = {"sv_aim", "0.93"};
cvar_t sv_nostep = {"sv_nostep", "0"};

char sv_inline_model_names[MAX_MODELS][INLINE_MODEL_NAME_SIZE];

constexpr float SERVER_VERSION = 1.09f;
constexpr int RECONNECT_MESSAGE_SIZE = 128;

void SV_Init() {
    cvar_t *vars[] = {&sv_maxvelocity, &sv_gravity,    &sv_friction,        &sv_edgefriction, &sv_stopspeed,
                      &sv_maxspeed,    &sv_accelerate, &sv_idealpitchscale, &sv_aim,          &sv_nostep};
    for (cvar_t *v : vars) Cvar_RegisterVariable(v);
    for (int i = 0; i < MAX_MODELS; i++) snprintf(sv_inline_model_names[i], INLINE_MODEL_NAME_SIZE, "*%i", i);
}

// ------------------------------------------------------------- model index

// The names come from the game program's entities (a model set without
// setmodel, a player model never precached) and the map's entity text: a
// name not in the table ends the game, or is the run error of a builtin
// that asked.
int SV_ModelIndexLookup(const char *name) {
    int index = SV_PrecacheSlot(sv.model_precache, 0, name);
    if (index < 0) PR_DataError("SV_ModelIndex: model %s not precached", name);
    return index;
}

int SV_ModelIndex(const char *name) {
    if (!name || !name[0]) return 0;
    return SV_ModelIndexLookup(name);
}

// -------------------------------------------------------------- connections

// A title or precache name is the program's string, which may be longer than
// the whole message; the message then marks itself overflowed, as by any
// overflow (the client is dropped), instead of ending the engine.
static void WriteInfoString(sizebuf_t *m, const char *text) {
    if (K_strlen(text) + 1 > m->max_size) {
        SZ_Clear(m);
        m->overflowed = 1;
        return;
    }
    MSG_WriteString(m, text);
}

void SV_WriteServerInfo(client_slot_t *client) {
    sizebuf_t *m = &client->message;
    char version[64];
    snprintf(version, sizeof version, "%c\nVERSION %4.2f SERVER (%i CRC)", 2, SERVER_VERSION, int(pr_crc));
    MSG_WriteByte(m, svc_print);
    MSG_WriteString(m, version);

    MSG_WriteByte(m, svc_serverinfo);
    MSG_WriteLong(m, GAME_PROTOCOL_VERSION);
    MSG_WriteByte(m, svs.maxclients);
    MSG_WriteByte(m, !coop.value && deathmatch.value ? GAMETYPE_DEATHMATCH : GAMETYPE_COOP);
    // The title goes as plain text: a "%" in it reaches the client unchanged.
    const char *title = PR_CheckedString(sv.edicts->v.message);
    WriteInfoString(m, title ? title : "");
    for (int i = 1; i < MAX_MODELS && sv.model_precache[i]; i++) WriteInfoString(m, sv.model_precache[i]);
    MSG_WriteByte(m, 0);
    for (int i = 1; i < MAX_SOUNDS && sv.sound_precache[i]; i++) WriteInfoString(m, sv.sound_precache[i]);
    MSG_WriteByte(m, 0);

    int track = PR_TruncToInt(sv.edicts->v.sounds);
    MSG_WriteByte(m, svc_cdtrack);
    MSG_WriteByte(m, track);
    MSG_WriteByte(m, track);

    MSG_WriteByte(m, svc_setview);
    MSG_WriteShort(m, NUM_FOR_EDICT(client->edict));

    MSG_WriteByte(m, svc_signonnum);
    MSG_WriteByte(m, 1);

    client->send_signon = 1;
    client->signon_stage = 1;
    client->spawned = 0;
}

static void CopySpawnParmsFromProgram(client_slot_t *client) {
    for (int i = 0; i < NUM_SPAWN_PARMS; i++) client->spawn_parms[i] = pr_global_struct->spawn_parms[i];
}

void SV_InitClientSlot(int slot) {
    client_slot_t *client = &svs.clients[slot];
    ksocket_t *connection = client->netconnection;
    Con_DPrintf("Client %s connected\n", connection->addressText);

    // A level restored from a saved game brings its players' parameters along.
    float kept_parms[NUM_SPAWN_PARMS];
    if (sv.loadgame) memcpy(kept_parms, client->spawn_parms, sizeof kept_parms);

    memset(client, 0, sizeof *client);
    client->netconnection = connection;
    K_strncpy(client->name, "unconnected", sizeof client->name);
    client->active = 1;
    client->spawned = 0;
    client->edict = EDICT_NUM(slot + 1);
    client->message.data = client->message_buf;
    client->message.max_size = sizeof client->message_buf;
    client->message.allow_overflow = 1;
    client->privileged = 0;

    if (sv.loadgame) {
        memcpy(client->spawn_parms, kept_parms, sizeof kept_parms);
    } else {
        PR_ExecuteProgram(pr_global_struct->new_parms_fn);
        CopySpawnParmsFromProgram(client);
    }
    SV_WriteServerInfo(client);
}

void SV_CheckForNewClients() {
    for (;;) {
        ksocket_t *connection = NET_AcceptNewConnection();
        if (!connection) return;
        int slot = 0;
        while (slot < svs.maxclients && svs.clients[slot].active) slot++;
        if (slot == svs.maxclients) Sys_Error("Host_CheckForNewClients: no free clients");
        svs.clients[slot].netconnection = connection;
        SV_InitClientSlot(slot);
        net_activeconnections++;
    }
}

void SV_SaveSpawnparms() {
    svs.serverflags = PR_TruncToInt(pr_global_struct->server_flags);
    for (int i = 0; i < svs.maxclients; i++) {
        host_client = &svs.clients[i];
        if (!host_client->active) continue;
        pr_global_struct->self_entity = EDICT_TO_PROG(host_client->edict);
        PR_ExecuteProgram(pr_global_struct->change_parms_fn);
        CopySpawnParmsFromProgram(host_client);
    }
}

// ------------------------------------------------------------------ spawning

void SV_BroadcastReconnect() {
    byte data[RECONNECT_MESSAGE_SIZE];
    sizebuf_t message = {};
    message.data = data;
    message.max_size = sizeof data;
    MSG_WriteChar(&message, svc_stufftext);
    MSG_WriteString(&message, "reconnect\n");
    NET_SendToAll(&message, 5);
    if (cls.conn_state != CONN_DEDICATED) Cmd_ExecuteString("reconnect\n", SRC_LOCAL);
}

// svc_spawnbaseline, the entity, model, frame, colormap and skin, and a
// coordinate and an angle for each axis.
constexpr int BASELINE_RECORD_SIZE = 1 + 2 + 4 + 3 * (2 + 1);

void SV_RecordBaselines() {
    for (int i = 0; i < sv.num_edicts; i++) {
        edict_t *e = EDICT_NUM(i);
        if (e->free) continue;
        bool client = i >= 1 && i <= svs.maxclients;
        if (!client && i > svs.maxclients && !e->v.model_index) continue;

        entity_baseline_t *b = &e->baseline;
        VectorCopy(e->v.origin, b->origin);
        VectorCopy(e->v.angles, b->angles);
        b->frame = PR_TruncToInt(e->v.frame);
        b->skin = PR_TruncToInt(e->v.skin);
        if (client) {
            b->colormap = i;
            b->modelindex = SV_ModelIndex("progs/player.mdl");
        } else {
            b->colormap = 0;
            b->modelindex = SV_ModelIndex(PR_GetString(e->v.model));
        }

        // A map or program with more modelled entities than the signon holds
        // ends its game, not the engine.
        if (sv.signon.cur_size + BASELINE_RECORD_SIZE > sv.signon.max_size)
            Host_Error("SZ_GetSpace: overflow without allowoverflow set");
        MSG_WriteByte(&sv.signon, svc_spawnbaseline);
        MSG_WriteShort(&sv.signon, i);
        MSG_WriteByte(&sv.signon, b->modelindex);
        MSG_WriteByte(&sv.signon, b->frame);
        MSG_WriteByte(&sv.signon, b->colormap);
        MSG_WriteByte(&sv.signon, b->skin);
        for (int j = 0; j < 3; j++) {
            MSG_WriteCoord(&sv.signon, b->origin[j]);
            MSG_WriteAngle(&sv.signon, b->angles[j]);
        }
    }
}

static void InitBuffer(sizebuf_t *buf, byte *data, int size) {
    *buf = {};
    buf->data = data;
    buf->max_size = size;
}

// The current skill: "skill" rounded to the nearest whole level 0..3.
static void SetSkill() {
    int s = PR_TruncToInt(skill.value + 0.5f);
    current_skill = s < 0 ? 0 : s > 3 ? 3 : s;
    Cvar_SetValue("skill", float(current_skill));
}

static void SetupWorldEntity() {
    edict_t *world = EDICT_NUM(0);
    ED_ClearEdict(world);
    world->v.model = PR_SetEngineString(sv.worldmodel->name);
    world->v.model_index = 1;
    world->v.solid = SOLID_BSP;
    world->v.movetype = MOVETYPE_PUSH;
}

void SV_SpawnServer(const char *map) {
    if (!hostname.string[0]) Cvar_Set("hostname", "UNNAMED");
    scr_center_time_left = 0;
    Con_DPrintf("SpawnServer: %s\n", map);
    svs.changelevel_issued = 0;

    if (sv.active) SV_BroadcastReconnect();

    if (coop.value) Cvar_SetValue("deathmatch", 0);
    SetSkill();

    Host_ClearMemory();
    memset(&sv, 0, sizeof sv);
    K_strncpy(sv.name, map, sizeof sv.name);
    PR_LoadProgs();

    sv.max_edicts = MAX_EDICTS;
    sv.edicts = static_cast<edict_t *>(Hunk_AllocName(MAX_EDICTS * pr_edict_size, "edicts"));
    InitBuffer(&sv.datagram, sv.datagram_buf, sizeof sv.datagram_buf);
    InitBuffer(&sv.reliable_datagram, sv.reliable_datagram_buf, sizeof sv.reliable_datagram_buf);
    InitBuffer(&sv.signon, sv.signon_buf, sizeof sv.signon_buf);
    sv.num_edicts = svs.maxclients + 1;
    for (int i = 0; i < svs.maxclients; i++) svs.clients[i].edict = EDICT_NUM(i + 1);

    sv.state = SS_LOADING;
    sv.paused = 0;
    sv.time = 1.0;
    // A name too long for the record is not cut into another file's name:
    // it is a map that cannot be found.
    char model_name[1024];
    snprintf(model_name, sizeof model_name, "maps/%s.bsp", map);
    K_strncpy(sv.model_name, model_name, sizeof sv.model_name);
    if (K_strlen(model_name) < int(sizeof sv.model_name)) sv.worldmodel = Mod_ForName(sv.model_name, 0);
    if (!sv.worldmodel) {
        Con_Printf("Couldn't spawn server %s\n", model_name);
        sv.active = 0;
        return;
    }
    // A mesh or a sprite under a map's name has no world to stand in.
    if (sv.worldmodel->kind != MOD_BRUSH) Host_Error("SV_SpawnServer: %s is not a level", sv.model_name);
    // Model indexes travel as bytes: the map and its inline models share the 256 slots.
    if (sv.worldmodel->numsubmodels > MAX_MODELS - 1)
        Host_Error("SV_SpawnServer: %s has %i inline models", sv.model_name, sv.worldmodel->numsubmodels);
    sv.models[1] = sv.worldmodel;

    SV_ClearWorld();
    sv.sound_precache[0] = pr_strings;
    sv.model_precache[0] = pr_strings;
    sv.model_precache[1] = sv.model_name;
    for (int i = 1; i < sv.worldmodel->numsubmodels; i++) {
        sv.model_precache[1 + i] = sv_inline_model_names[i];
        sv.models[1 + i] = Mod_ForName(sv_inline_model_names[i], 0);
    }

    SetupWorldEntity();
    if (coop.value)
        pr_global_struct->coop_mode = coop.value;
    else
        pr_global_struct->deathmatch_mode = deathmatch.value;
    pr_global_struct->map_name = PR_SetEngineString(sv.name);
    pr_global_struct->server_flags = float(svs.serverflags);

    ED_LoadFromFile(sv.worldmodel->entitytext ? sv.worldmodel->entitytext : "");

    sv.active = 1;
    sv.state = SS_ACTIVE;
    // Two frames let doors, items and monsters settle before anyone sees them.
    host_frametime = 0.1;
    SV_Physics();
    SV_Physics();

    SV_RecordBaselines();
    for (int i = 0; i < svs.maxclients; i++) {
        host_client = &svs.clients[i];
        if (host_client->active) SV_WriteServerInfo(host_client);
    }
    Con_DPrintf("Server spawned.\n");
}
