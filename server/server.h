// The server's records: the level (sv), what outlives levels (svs) and the
// client slots.
#pragma once

#include "core/common.h"
#include "core/msg.h"
#include "core/mathlib.h"

struct cvar_t;
struct model_t;
struct edict_t;
struct ksocket_t;

constexpr int MAX_CLIENTS = 16;
constexpr int MAX_EDICTS = 600;
constexpr int MAX_MODELS = 256;
constexpr int MAX_SOUNDS = 256;
constexpr int MAX_LIGHTSTYLES = 64;
constexpr int NUM_SPAWN_PARMS = 16;
constexpr int NUM_PING_TIMES = 16;
constexpr int MAX_DATAGRAM = 1024;
constexpr int MAX_SIGNON = 8192;
constexpr int MAX_CLIENT_MESSAGE = 8000;

struct move_command_t {
    vec3_t viewangles;
    float forwardmove;
    float sidemove;
    float upmove;
};

enum server_state_t { SS_LOADING = 0, SS_ACTIVE = 1 };

struct server_t {
    int active;
    int paused;
    int loadgame;
    double time;
    int check_client;
    double check_time;
    char name[64];
    char model_name[64];
    model_t *worldmodel;
    const char *model_precache[MAX_MODELS];
    model_t *models[MAX_MODELS];
    const char *sound_precache[MAX_SOUNDS];
    const char *lightstyles[MAX_LIGHTSTYLES];
    int num_edicts;
    int max_edicts;
    edict_t *edicts;
    server_state_t state;
    sizebuf_t datagram;
    byte datagram_buf[MAX_DATAGRAM];
    sizebuf_t reliable_datagram;
    byte reliable_datagram_buf[MAX_DATAGRAM];
    sizebuf_t signon;
    byte signon_buf[MAX_SIGNON];
};

struct client_slot_t {
    int active;
    int spawned;
    int privileged;
    int send_signon;
    // The last signon stage written to the client (1 server info, 2 signon
    // buffer, 3 client state): an answer to an earlier stage is stale.
    int signon_stage;
    double last_message;
    ksocket_t *netconnection;
    move_command_t cmd;
    sizebuf_t message;
    byte message_buf[MAX_CLIENT_MESSAGE];
    edict_t *edict;
    char name[32];
    int colors;
    float ping_times[NUM_PING_TIMES];
    int num_pings;
    float spawn_parms[NUM_SPAWN_PARMS];
    int old_frags;
};

struct server_persistent_t {
    int maxclients;
    int maxclientslimit;
    client_slot_t *clients;
    int serverflags;
    int changelevel_issued;
};

extern server_t sv;
extern server_persistent_t svs;
extern client_slot_t *host_client;
extern edict_t *sv_player;

// The server's variables; physics and player movement read them.
extern cvar_t sv_maxvelocity;
extern cvar_t sv_gravity;
extern cvar_t sv_friction;
extern cvar_t sv_edgefriction;
extern cvar_t sv_stopspeed;
extern cvar_t sv_maxspeed;
extern cvar_t sv_accelerate;
extern cvar_t sv_idealpitchscale;
extern cvar_t sv_aim;
extern cvar_t sv_nostep;

// "*0" to "*255": slot 1 + i of a map's precache list names its inline model i.
constexpr int INLINE_MODEL_NAME_SIZE = 5;
extern char sv_inline_model_names[MAX_MODELS][INLINE_MODEL_NAME_SIZE];

// level spawning and client slots
void SV_Init();
void SV_SpawnServer(const char *map);
void SV_CheckForNewClients();
void SV_InitClientSlot(int slot);
void SV_WriteServerInfo(client_slot_t *client);
void SV_SaveSpawnparms();
int SV_ModelIndex(const char *name);
int SV_ModelIndexLookup(const char *name);
void SV_RecordBaselines();
void SV_BroadcastReconnect();

// message sending
void SV_ClearDatagram();
void SV_SendClientMessages();
void SV_StartSound(edict_t *entity, int channel, const char *sample, int volume, float attenuation);
void SV_StartParticle(const float origin[3], const float direction[3], int colour, int count);
// The slot of name in a precache table of MAX_MODELS entries, scanning from
// slot first to the first empty one; -1 when it is not there.
int SV_PrecacheSlot(const char *const *table, int first, const char *name);
// Whether a sound's values are in range; when not, the error text for them.
bool SV_SoundInRange(int channel, int volume, float attenuation, char *error, int size);
void SV_WriteClientdataToMessage(edict_t *ent, sizebuf_t *msg);
// The merged visibility row of the leaves within 8 units of the point.
byte *SV_BuildViewPVS(const float point[3]);
// The client's own entity and every entity it can see, as deltas against
// their baselines, as far as they fit whole.
void SV_WriteEntityDeltas(edict_t *clent, sizebuf_t *msg);

// player movement
void SV_RunClients();
// Reads every pending message of host_client; 0 means drop the client.
int SV_ReadClientMessage();
void SV_ParseMoveCommand(move_command_t *cmd);
// Turns the current command of sv_player into velocity.
void SV_ClientMovement();
// The pitch sv_player's view drifts to on slopes, from the floor ahead.
void SV_SetIdealPitch();

void SV_Physics();
