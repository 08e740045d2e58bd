// The client's records: what outlives levels (cls) and the level being shown (cl).
#pragma once

#include "core/common.h"
#include "core/msg.h"
#include "core/mathlib.h"

struct ksocket_t;
struct model_t;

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
    model_t *world_model;  // the level's brush model, null while no level is loaded
    int intermission_mode;  // intermission_mode_t; set by the message parser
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

void CL_Init();
void CL_Disconnect();
void CL_WriteToServer();
void CL_ReadFromServer();
void CL_FadeDynamicLights();
void CL_PlayNextStartDemo();
