// The client's records: what outlives levels (cls) and the level being shown (cl).
#pragma once

#include "core/common.h"
#include "core/msg.h"
#include "core/mathlib.h"
#include "server/edict.h"
#include "server/protocol.h"
#include "server/server.h"

struct ksocket_t;
struct model_t;
struct bsp_leaf_t;
struct bsp_node_t;

enum conn_state_t {
    CONN_DEDICATED = 0,  // no client at all: the host runs the server alone
    CONN_DISCONNECTED = 1,
    CONN_CONNECTED = 2,  // connected to a server or playing a demo
};

enum signon_stage_t {
    SIGNON_NONE = 0,
    SIGNON_1 = 1,
    SIGNON_2 = 2,
    SIGNON_3 = 3,
    SIGNON_COMPLETE = 4,
};

enum intermission_mode_t {
    IM_NONE = 0,
    IM_SCORES = 1,
    IM_FINALE = 2,
    IM_CUTSCENE = 3,
};

constexpr int MAX_DEMOS = 8;
constexpr int MAX_DEMONAME = 16;
constexpr int MAX_ITEM_BITS = 32;

// Pool sizes.
constexpr int MAX_VISIBLE_ENTITIES = 256;
constexpr int MAX_DLIGHTS = 32;
constexpr int MAX_STYLESTRING = 64;

// Item bits.
constexpr int ITEM_SHOTGUN = 1 << 0;
constexpr int ITEM_LIGHTNG = 1 << 6;
constexpr int ITEM_SHELLS = 1 << 8;
constexpr int ITEM_NAILS = 1 << 9;
constexpr int ITEM_ROCKET = 1 << 10;
constexpr int ITEM_CELLS = 1 << 11;
constexpr int ITEM_ARMOR1 = 1 << 13;
constexpr int ITEM_ARMOR2 = 1 << 14;
constexpr int ITEM_ARMOR3 = 1 << 15;
constexpr int ITEM_INVIS = 1 << 19;
constexpr int ITEM_INVULN = 1 << 20;
constexpr int ITEM_SUIT = 1 << 21;
constexpr int ITEM_QUAD = 1 << 22;

struct efrag_t;

// An entity as the client and the renderer see it.
struct client_entity_t {
    int snap_next;  // 1 = place at the newest received position, no interpolation
    entity_baseline_t baseline;
    double message_time;        // server time of the last update that carried it
    vec3_t message_origins[2];  // [0] newest
    vec3_t origin;
    vec3_t message_angles[2];
    vec3_t angles;
    model_t *model;  // null = nothing to draw
    efrag_t *efrags;
    int frame;
    float anim_phase;  // 0..1 for models with random sync, else 0
    byte *colour_map;  // 64 x 256: the video colour map or a player's translation
    int effects;       // EFFECT_*
    int skin;
    // The renderer's bookkeeping.
    int visible_frame;
    bsp_node_t *top_node;  // recorded by R_Efrag_add
};

struct scoreboard_entry_t {
    char name[32];
    int frags;
    int colors;  // shirt in bits 4-7, pants in bits 0-3
    byte translation[64][256];
};

struct dynamic_light_t {
    vec3_t origin;
    float radius;       // 0 = off
    float expire_time;  // client time; before client_time = off
    float decay_rate;   // radius lost per second
    float min_light;
    int owner_key;  // 0 = no owner
};

struct light_style_t {
    int length;
    char pattern[MAX_STYLESTRING];
};

struct client_persistent_t {
    conn_state_t conn_state;
    char map_command[511];
    char spawn_arguments[2048];
    int demo_loop_index;  // next start-demo entry; -1 = the loop is off
    char demo_loop_names[MAX_DEMOS][MAX_DEMONAME];
    int demo_recording;
    int demo_playing;
    int timedemo;
    int forced_cd_track;
    FILE *demo_file;
    int timedemo_last_frame;
    int timedemo_start_frame;
    float timedemo_start_time;
    signon_stage_t signon_stage;
    ksocket_t *connection;
    sizebuf_t reliable_out;
};

// Grows with the client; the host only clears it.
struct client_level_t {
    int move_count;
    vec3_t view_angles;  // the player's view angles (pitch, yaw, roll)
    int paused;          // the server is paused
    int view_entity;     // entity number the view follows (svc_setview)
    int stats[STAT_COUNT];
    int items;
    float item_pickup_times[MAX_ITEM_BITS];  // client_time each item bit was first seen set
    float pain_face_until;
    double client_time;
    double previous_client_time;
    float last_message_realtime;
    char level_title[40];
    int max_clients;  // 1..16 once a server info was accepted, else 0
    int game_type;
    model_t *world_model;  // the level's brush model, null while no level is loaded
    int intermission_mode;  // intermission_mode_t; set by the message parser
    int completed_time;     // whole seconds of client_time when the intermission began
    client_entity_t weapon_entity;
    scoreboard_entry_t *scoreboard;  // max_clients entries on the level hunk
};

// A button that keys hold through "+name" and "-name" commands.
struct input_button_t {
    int held_by_keys[2];  // key numbers holding it; 0 free, -1 held from the console
    int state_bits;       // 1 held, 2 pressed this frame, 4 released this frame
};

// The buttons the input devices read.
extern input_button_t button_mlook;
extern input_button_t button_speed;
extern input_button_t button_strafe;

extern client_persistent_t cls;
extern client_level_t cl;

// The pools.
extern client_entity_t cl_entities[MAX_EDICTS];
extern client_entity_t *cl_visible_entities[MAX_VISIBLE_ENTITIES];
extern int cl_visible_count;
extern dynamic_light_t cl_dynamic_lights[MAX_DLIGHTS];
extern light_style_t cl_light_styles[MAX_LIGHTSTYLES];

void CL_Init();
void CL_Disconnect();
void CL_WriteToServer();
void CL_ReadFromServer();
void CL_FadeDynamicLights();
void CL_PlayNextStartDemo();
