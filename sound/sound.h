// Sound effects, channels and spatialisation: the sound system's entry
// points for the host, the client, the menus and the console.
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"
#include "sound/snd_mem.h"

struct bsp_leaf_t;

constexpr int MAX_CHANNELS = 128;
constexpr int NUM_AMBIENTS = 4;
constexpr int MAX_DYNAMIC_CHANNELS = 8;
constexpr int FIRST_DYNAMIC_CHANNEL = NUM_AMBIENTS;
constexpr int FIRST_STATIC_CHANNEL = NUM_AMBIENTS + MAX_DYNAMIC_CHANNELS;

// One voice; main thread only (the audio thread sees only mixed frames).
struct sound_channel_t {
    sfx_t *sfx;            // effect playing, null = free
    int32_t master_volume;  // 0..255
    int32_t left_volume;    // spatialised, 0 or more
    int32_t right_volume;
    int32_t remaining;      // frames left until the end or the loop point
    int32_t position;       // next sample frame
    int32_t spare;
    int32_t entity;          // entity number the sound belongs to
    int32_t entity_channel;  // 0 = never replaced, -1 = any
    vec3_t origin;
    float distance_scale;  // attenuation per unit of distance
};

extern sound_channel_t sound_channels[MAX_CHANNELS];
extern int total_channels;  // FIRST_STATIC_CHANNEL plus the static sounds placed
extern byte sound_started;
extern sfx_t *ambient_sfx[NUM_AMBIENTS];
extern vec3_t listener_origin;
extern vec3_t listener_right;

extern cvar_t s_disabled;
extern cvar_t s_volume;
extern cvar_t s_precache;
extern cvar_t s_loadas8bit;
extern cvar_t s_bgmvolume;
extern cvar_t s_ambient_level;
extern cvar_t s_ambient_fade;
extern cvar_t s_noextraupdate;
extern cvar_t s_log;
extern cvar_t s_mixahead;

void S_Init();
void S_Shutdown();
void S_StartSound(int entity, int entity_channel, sfx_t *sfx, const vec3_t origin, float volume, float attenuation);
void S_StopSound(int entity, int entity_channel);
void S_StopAllSounds();
void S_ClearChannels();
void S_StaticSound(sfx_t *sfx, const vec3_t origin, float volume, float attenuation);
void S_LocalSound(const char *name);
void S_Update(const vec3_t origin, const vec3_t forward, const vec3_t right, const vec3_t up);
void S_ExtraUpdate();
void S_SpatializeChannel(sound_channel_t *ch);
// The ambient voices follow the listener's leaf (null: none), fading by at
// most s_ambient_fade per second of host frame time.
void S_FadeAmbientVoices(const bsp_leaf_t *leaf);

// Truncates toward zero like a cast, but saturates (and maps NaN to 0):
// volumes and rates arrive from console words, messages and files.
int S_SaturateToInt(double v);
