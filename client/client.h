// The client's records: what outlives levels (cls), the level being shown
// (cl), and the fixed pools the renderer, the sound and the screen read.
#pragma once

#include <cstdio>

#include "core/common.h"
#include "core/cvar.h"
#include "core/mathlib.h"
#include "core/msg.h"
#include "server/edict.h"
#include "server/protocol.h"
#include "server/server.h"

struct ksocket_t;
struct model_t;
struct sfx_t;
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
    SIGNON_SPAWNED = 3,
    SIGNON_3 = SIGNON_SPAWNED,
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
constexpr int MAX_DEMO_MESSAGE = 8000;  // longest block a demo may hold
constexpr int CL_RELIABLE_SIZE = 1024;  // cls.reliable_out

// Pool sizes.
constexpr int MAX_STATIC_ENTITIES = 128;
constexpr int MAX_TEMP_ENTITIES = 64;
constexpr int MAX_VISIBLE_ENTITIES = 256;
constexpr int MAX_EFRAGS = 640;
constexpr int MAX_DLIGHTS = 32;
constexpr int MAX_BEAMS = 24;
constexpr int MAX_STYLESTRING = 64;
constexpr int MAX_ITEM_BITS = 32;

// Colour-shift slots of cl.colour_shifts.
constexpr int CSHIFT_CONTENTS = 0;
constexpr int CSHIFT_DAMAGE = 1;
constexpr int CSHIFT_BONUS = 2;
constexpr int CSHIFT_POWERUP = 3;
constexpr int NUM_CSHIFTS = 4;

// Item bits the status bar and the view's powerup shift read.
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

struct efrag_t {
    bsp_leaf_t *leaf;
    efrag_t *next_in_leaf;
    client_entity_t *entity;
    efrag_t *next_of_entity;  // also chains the free list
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

struct beam_t {
    int entity;      // server entity number the beam belongs to
    model_t *model;  // null = free
    float expire_time;
    vec3_t start;
    vec3_t end;
};

struct colour_shift_t {
    byte red, green, blue;
    int16_t percent;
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
    int forced_cd_track;  // -1 none
    FILE *demo_file;
    int timedemo_last_frame;
    int timedemo_start_frame;
    float timedemo_start_time;
    signon_stage_t signon_stage;
    ksocket_t *connection;  // null when none
    sizebuf_t reliable_out;  // clc_nop, clc_disconnect and clc_command, allocated by CL_Init
};

// One level as the client shows it; zeroed by CL_ResetState at each server
// info and by Host_ClearMemory.
struct client_level_t {
    int move_count;  // moves built this level; the first two are not sent
    move_command_t last_move;
    int stats[STAT_COUNT];
    int items;
    float item_pickup_times[MAX_ITEM_BITS];  // client_time each item bit was first seen set
    float pain_face_until;
    colour_shift_t colour_shifts[NUM_CSHIFTS];
    colour_shift_t previous_colour_shifts[NUM_CSHIFTS];  // for change detection
    vec3_t demo_view_angles[2];                          // the last two demo blocks' angles, [0] newest
    vec3_t view_angles;                                  // the player's view angles (pitch, yaw, roll)
    vec3_t message_velocities[2];                        // from the last two client data messages
    vec3_t velocity;                                     // interpolated
    vec3_t punch_angles;
    float ideal_pitch;
    float pitch_velocity;
    int no_drift;
    float drift_move;
    double last_stop_time;
    float view_height;
    int paused;  // the server is paused
    int on_ground;
    int in_water;
    int intermission_mode;  // intermission_mode_t
    int completed_time;     // whole seconds of client_time when the intermission began
    double message_times[2];  // server times of the last two svc_time, [0] newest
    double client_time;
    double previous_client_time;
    float last_message_realtime;
    model_t *precached_models[MAX_MODELS];  // slot 0 stays empty
    sfx_t *precached_sounds[MAX_SOUNDS];
    char level_title[40];
    int view_entity;  // entity number the view follows; always a valid cl_entities index
    int max_clients;  // 1..16 once a server info was accepted, else 0
    int game_type;
    model_t *world_model;  // the level's brush model, null while no level is loaded
    efrag_t *free_efrags;
    int entity_count;  // highest entity number in use + 1
    int static_count;
    client_entity_t weapon_entity;
    int cd_track;
    int loop_track;
    scoreboard_entry_t *scoreboard;  // max_clients entries on the level hunk
};

// A button that keys hold through "+name" and "-name" commands.
struct input_button_t {
    int held_by_keys[2];  // key numbers holding it; 0 free, -1 held from the console
    int state_bits;       // 1 held, 2 pressed this frame, 4 released this frame
};

extern input_button_t button_mlook, button_klook, button_moveup, button_movedown, button_left, button_right,
    button_forward, button_back, button_lookup, button_lookdown, button_moveleft, button_moveright, button_speed,
    button_strafe, button_attack, button_use, button_jump;
extern int cl_impulse;  // sent and cleared by the next move

extern client_persistent_t cls;
extern client_level_t cl;

// The pools.
extern client_entity_t cl_entities[MAX_EDICTS];
extern client_entity_t cl_static_entities[MAX_STATIC_ENTITIES];
extern client_entity_t cl_temp_entities[MAX_TEMP_ENTITIES];
extern int cl_temp_entity_count;
extern client_entity_t *cl_visible_entities[MAX_VISIBLE_ENTITIES];
extern int cl_visible_count;
extern efrag_t cl_efrag_pool[MAX_EFRAGS];
extern dynamic_light_t cl_dynamic_lights[MAX_DLIGHTS];
extern light_style_t cl_light_styles[MAX_LIGHTSTYLES];
extern beam_t cl_beams[MAX_BEAMS];

extern cvar_t cl_name;
extern cvar_t cl_color;
extern cvar_t cl_upspeed;
extern cvar_t cl_forwardspeed;
extern cvar_t cl_backspeed;
extern cvar_t cl_sidespeed;
extern cvar_t cl_run;
extern cvar_t cl_movespeedkey;
extern cvar_t cl_yawspeed;
extern cvar_t cl_pitchspeed;
extern cvar_t cl_anglespeedkey;
extern cvar_t cl_shownet;
extern cvar_t cl_nolerp;

// ------------------------------------------------------------- cl_main.cpp
void CL_Init();
void CL_ResetState();
void CL_EstablishConnection(const char *host);
void CL_Disconnect();
void CL_Disconnect_f();
void CL_SignonReply();
void CL_PlayNextStartDemo();
void CL_ReadFromServer();
void CL_WriteToServer();
void CL_Entities_f();
// The video colour map entities are drawn with when nothing translates them.
byte *CL_VideoColourMap();

// ------------------------------------------------------------ cl_parse.cpp
void CL_ParseServerMessage();
// Ends the game when the message was read past its end, before a value read
// from it is used.
void CL_CheckRead();
client_entity_t *CL_EntityNum(int number);
void CL_NewTranslation(int slot);
void CL_KeepaliveMessage();

// ------------------------------------------------------------- cl_tent.cpp
void CL_InitTEnts();
void CL_ParseTEnt();
client_entity_t *CL_AllocTempEntity();
void CL_UpdateTEnts();

// ----------------------------------------------------------- cl_relink.cpp
float CL_InterpolationFraction();
void CL_LinkVisibleEntities();
dynamic_light_t *CL_GetDynamicLight(int key);
void CL_FadeDynamicLights();

// ------------------------------------------------------------ cl_input.cpp
void CL_RegisterInputCommands();
float CL_ButtonFraction(input_button_t *button);
void CL_ApplyKeyTurning();
void CL_BuildKeyMove(move_command_t *move);
void CL_SendMove(const move_command_t *move);

// ------------------------------------------------------------- cl_demo.cpp
void CL_Record_f();
void CL_Stop_f();
// Ends the recording with the disconnect block and closes the file.
void CL_StopRecording();
void CL_PlayDemo_f();
void CL_TimeDemo_f();
int CL_GetMessage();
void CL_RecordDemoMessage();
void CL_StopDemoPlayback();
void CL_EndDemoPlayback();
void CL_ReportTimedemo();
