/*
 * Keeps the array of playing voices and refreshes it once a frame for the mixer. Ambient voices
 * sit at its start, then the dynamic range that S_StartSound reuses, then static voices appended
 * up to total_channels until S_ClearChannels drops them. S_Update stores the listener, fades the
 * ambient voices, recomputes left and right volumes, merges static voices and lets S_MixToRing
 * paint the audible ones. Starting a sound only fills in a voice, which is heard after a later
 * mix. S_Init has to open the device first, because sound_started gates both starting and
 * updating.
 */
#include "sound/sound.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
#include "models/model.h"
#include "sound/snd_device.h"
#include "sound/snd_mix.h"

// Voices and listener: written by the main thread only.
sound_channel_t sound_channels[MAX_CHANNELS];
// End of the slots that S_Update and the mixer walk. Once cleared it starts at
// FIRST_STATIC_CHANNEL, and each static voice raises it by one.
int total_channels;
byte sound_started;
// Indexed like the first voices in sound_channels and like a leaf's ambient_levels.
sfx_t *ambient_sfx[NUM_AMBIENTS];
vec3_t listener_origin;
vec3_t listener_right;

static int play_entity = 345;     // entity numbers handed out by "play"
static int playvol_entity = 543;  // and by "playvol"

// Blocks new dynamic sounds only; voices already playing go on.
cvar_t s_disabled{"s_disabled", "0"};
cvar_t s_volume{"s_volume", "0.7", 1};
cvar_t s_precache{"s_precache", "1"};
cvar_t s_loadas8bit{"s_loadas8bit", "0"};
cvar_t s_bgmvolume{"s_bgmvolume", "1", 1};
cvar_t s_ambient_level{"s_ambient_level", "0.3"};
cvar_t s_ambient_fade{"s_ambient_fade", "100"};
cvar_t s_noextraupdate{"s_noextraupdate", "0"};
cvar_t s_log{"s_log", "0"};
// Seconds of sound kept queued in the ring: 0.1 at 44100 Hz asks S_MixToRing for 4410 frames.
cvar_t s_mixahead{"s_mixahead", "0.1", 1};

constexpr int SMALL_MEMORY = 0x800000;

int S_SaturateToInt(double v) {
    // Only NaN differs from itself. It and the out-of-range values are caught here because
    // converting them to int is undefined.
    if (v != v) return 0;
    if (v <= (double)INT_MIN) return INT_MIN;
    if (v >= (double)INT_MAX) return INT_MAX;
    return (int)v;
}

// Master volumes stay in 0..255 so that the mixer's products cannot overflow.
static int MasterVolume(double v) {
    int volume = S_SaturateToInt(v);
    return volume < 0 ? 0 : volume > 255 ? 255 : volume;
}

// ------------------------------------------------------------- commands

static void PlayWords(int first_word, int words_per_sound, int *entity) {
    // With two words per sound the arguments are name and volume pairs; with one, each word is a
    // name played at full volume.
    for (int i = first_word; i < Cmd_Argc(); i += words_per_sound) {
        char name[256];
        K_strncpy(name, Cmd_Argv(i), (int)sizeof(name));
        if (!strchr(name, '.')) K_strncat(name, ".wav", (int)sizeof(name));
        float volume = words_per_sound == 2 ? K_atof(Cmd_Argv(i + 1)) : 1.0f;
        sfx_t *sfx = S_PrecacheSound(name);
        // Entity channel 0 never replaces a voice of the same entity, so the sounds of one command
        // overlap. The origin is copied, so the sound stays where the listener stood.
        S_StartSound((*entity)++, 0, sfx, listener_origin, volume, 1.0f);
    }
}

static void S_Play_f() { PlayWords(1, 1, &play_entity); }
static void S_PlayVol_f() { PlayWords(1, 2, &playvol_entity); }

static void S_StopSound_f() { S_StopAllSounds(); }

static void S_SoundList_f() {
    int total = 0;
    for (int i = 0; i < sfx_count; i++) {
        sfx_pcm_t *sc = (sfx_pcm_t *)Cache_Check(&sfx_table[i].cache);
        // Effects whose samples are not resident are left out of both the list and the total.
        if (!sc) continue;
        int size = sc->frames * sc->width;
        total += size;
        Con_Printf("%s(%2db) %6i : %s\n", sc->loop_start >= 0 ? "L" : " ", sc->width * 8, size, sfx_table[i].name);
    }
    Con_Printf("Total resident: %i\n", total);
}

static void S_SoundInfo_f() {
    if (!sound_started || !audio_device) {
        Con_Printf("sound system not started\n");
        return;
    }
    // Prints 1 for a two-channel device and 0 for mono.
    Con_Printf("%5d stereo\n", audio_device->channels - 1);
    Con_Printf("%5d samplebits\n", audio_device->sample_bits);
    Con_Printf("%5d frequency\n", audio_device->rate);
    Con_Printf("%5d total_channels\n", total_channels);
}

// ------------------------------------------------------- start and stop

void S_Init() {
    Con_Printf("\nSound Initialization\n");
    if (COM_CheckParm("-nosound")) return;

    Cmd_AddCommand("play", S_Play_f);
    Cmd_AddCommand("playvol", S_PlayVol_f);
    Cmd_AddCommand("stopsound", S_StopSound_f);
    Cmd_AddCommand("soundlist", S_SoundList_f);
    Cmd_AddCommand("soundinfo", S_SoundInfo_f);
    cvar_t *vars[] = {&s_disabled, &s_volume, &s_precache, &s_loadas8bit, &s_bgmvolume,
                      &s_ambient_level, &s_ambient_fade, &s_noextraupdate, &s_log, &s_mixahead};
    for (cvar_t *v : vars) Cvar_RegisterVariable(v);

    // Has to come after the cvars are registered and before the first precache, so that the
    // ambient effects below already load under this setting.
    if (host_parms.mem_size < SMALL_MEMORY) {
        Cvar_Set("s_loadas8bit", "1");
        Con_Printf("loading all sounds as 8bit\n");
    }

    if (!Audio_initialize()) {
        Con_Printf("S_Startup: Audio_initialize failed.\n");
        return;
    }
    sound_started = 1;
    S_AllocSfxTable();
    Con_Printf("Sound sampling rate: %i\n", audio_device->rate);
    ambient_sfx[0] = S_PrecacheSound("ambience/water1.wav");
    ambient_sfx[1] = S_PrecacheSound("ambience/wind2.wav");
    S_ClearChannels();
}

void S_Shutdown() {
    if (!sound_started) return;
    // Cleared before the device goes away, so that later updates return early and a second
    // shutdown does nothing.
    sound_started = 0;
    Audio_finalize();
}

// Zeroing also resets the ambient master volumes, so those voices fade in again from silence.
// Frames already in the ring still play.
void S_ClearChannels() {
    total_channels = FIRST_STATIC_CHANNEL;
    memset(sound_channels, 0, sizeof(sound_channels));
}

void S_StopAllSounds() {
    if (sound_started) S_ClearChannels();
}

// ------------------------------------------------------ spatialisation

void S_SpatializeChannel(sound_channel_t *ch) {
    vec3_t v;
    VectorSubtract(ch->origin, listener_origin, v);
    float dist = VectorNormalize(v) * ch->distance_scale;
    float scale = ch->master_volume * (1.0f - dist);
    double right = scale, left = scale;
    if (!audio_device || audio_device->channels != 1) {
        float dot = DotProduct(listener_right, v);
        right = scale * (1.0 + dot);
        left = scale * (1.0 - dot);
    }
    ch->right_volume = S_SaturateToInt(right);
    ch->left_volume = S_SaturateToInt(left);
    // Beyond the audible range dist exceeds 1 and the volumes turn negative; without the clamp the
    // sound would return with inverted samples.
    if (ch->right_volume < 0) ch->right_volume = 0;
    if (ch->left_volume < 0) ch->left_volume = 0;
}

// The view entity hears its own sounds undimmed and centred.
static void SetVoiceVolumes(sound_channel_t *ch) {
    if (ch->entity == cl.view_entity) {
        ch->left_volume = ch->right_volume = ch->master_volume;
    } else {
        S_SpatializeChannel(ch);
    }
}

// ------------------------------------------------------- dynamic sounds

static sound_channel_t *PickDynamicVoice(int entity, int entity_channel) {
    int chosen = -1;
    int least_left = INT_MAX;
    for (int i = FIRST_DYNAMIC_CHANNEL; i < FIRST_STATIC_CHANNEL; i++) {
        const sound_channel_t *ch = &sound_channels[i];
        if (entity_channel != 0 && ch->entity == entity &&
            (ch->entity_channel == entity_channel || entity_channel == -1))
            return &sound_channels[i];
        // Other entities may not take over a voice that is playing for the view entity.
        if (ch->sfx && ch->entity == cl.view_entity && entity != cl.view_entity) continue;
        if (ch->remaining < least_left) {
            least_left = ch->remaining;
            chosen = i;
        }
    }
    return chosen < 0 ? nullptr : &sound_channels[chosen];
}

// Two identical sounds started in one frame would simply add up; the later
// one starts a little way in instead.
static void StaggerIdenticalStart(sound_channel_t *ch) {
    for (int i = FIRST_DYNAMIC_CHANNEL; i < FIRST_STATIC_CHANNEL; i++) {
        const sound_channel_t *other = &sound_channels[i];
        // Position 0 on another voice means it has not been mixed since it started.
        if (other == ch || other->sfx != ch->sfx || other->position != 0) continue;
        int spread = (int)(0.1 * audio_device->rate);
        int skip = spread > 0 ? rand() % spread : 0;
        // Leaves at least one frame to play. For an empty effect the limit is -1, which the next
        // line raises to 0. At 11025 Hz spread is 1102, so skip lies in 0..1101 before this limit.
        if (skip > ch->remaining - 1) skip = ch->remaining - 1;
        if (skip < 0) skip = 0;
        ch->position += skip;
        ch->remaining -= skip;
        return;
    }
}

void S_StartSound(int entity, int entity_channel, sfx_t *sfx, const vec3_t origin, float volume, float attenuation) {
    if (!sound_started || !sfx || s_disabled.value) return;
    int master = MasterVolume(volume * 255.0);

    sound_channel_t *ch = PickDynamicVoice(entity, entity_channel);
    if (!ch) return;
    // The old sound ends here even if a later step returns early; the voice then stays idle
    // because sfx is null.
    memset(ch, 0, sizeof(*ch));
    ch->master_volume = master;
    VectorCopy(origin, ch->origin);
    ch->entity = entity;
    ch->entity_channel = entity_channel;
    // With attenuation 1 the sound fades to nothing at 1000 units.
    ch->distance_scale = attenuation * 0.001f;
    SetVoiceVolumes(ch);
    // Tested before S_CacheSfx so that an inaudible sound does not load its samples. It is dropped
    // for good and does not start when the listener comes closer.
    if (!ch->left_volume && !ch->right_volume) return;

    sfx_pcm_t *sc = S_CacheSfx(sfx);
    if (!sc) return;
    ch->sfx = sfx;
    ch->position = 0;
    ch->remaining = sc->frames;
    StaggerIdenticalStart(ch);
}

void S_StopSound(int entity, int entity_channel) {
    for (int i = FIRST_DYNAMIC_CHANNEL; i < FIRST_STATIC_CHANNEL; i++) {
        sound_channel_t *ch = &sound_channels[i];
        // Here -1 is no wildcard: it matches only a voice that was started with channel -1.
        if (ch->entity == entity && ch->entity_channel == entity_channel) {
            ch->sfx = nullptr;
            ch->remaining = 0;
            return;
        }
    }
}

void S_StaticSound(sfx_t *sfx, const vec3_t origin, float volume, float attenuation) {
    if (!sfx) return;
    if (total_channels == MAX_CHANNELS) {
        Con_Printf("total_channels == MAX_CHANNELS\n");
        return;
    }
    // The voice is counted even when it stays empty, as the level expects.
    sound_channel_t *ch = &sound_channels[total_channels++];
    sfx_pcm_t *sc = S_CacheSfx(sfx);
    if (!sc) return;
    // A static voice is started once and never restarted, so an effect without a loop is refused.
    if (sc->loop_start == -1) {
        Con_Printf("Sound %s not looped\n", sfx->name);
        return;
    }
    ch->sfx = sfx;
    VectorCopy(origin, ch->origin);
    // Volume is already on the 0..255 scale here, unlike the 0..1 of S_StartSound. Attenuation is
    // in 64ths: 64 gives a scale of 0.001, again a reach of 1000 units.
    ch->master_volume = MasterVolume(volume);
    ch->distance_scale = attenuation / 64 / 1000;
    ch->remaining = sc->frames;
    ch->position = 0;
    SetVoiceVolumes(ch);
}

void S_LocalSound(const char *name) {
    if (s_disabled.value || !sound_started) return;
    sfx_t *sfx = S_PrecacheSound(name);
    if (!sfx) {
        Con_Printf("S_LocalSound: can't cache %s\n", name);
        return;
    }
    // The view entity gets full volume whatever the origin, so vec3_origin is only a filler.
    // Channel -1 replaces the first dynamic voice found for that entity.
    S_StartSound(cl.view_entity, -1, sfx, vec3_origin, 1, 1);
}

// ------------------------------------------------------------ per frame

void S_FadeAmbientVoices(const bsp_leaf_t *leaf) {
    // Outside a leaf or at level 0 the ambience stops at once, without a fade; master_volume is
    // kept, so a later fade resumes from it.
    if (!leaf || !s_ambient_level.value) {
        for (int i = 0; i < NUM_AMBIENTS; i++) sound_channels[i].sfx = nullptr;
        return;
    }
    // Volume units to move this frame: a fade of 100 per second over 0.02 s gives 2.
    int step = S_SaturateToInt(s_ambient_fade.value * host_frametime);
    for (int i = 0; i < NUM_AMBIENTS; i++) {
        sound_channel_t *ch = &sound_channels[i];
        // Position and remaining are not set: a zeroed voice has 0 frames left, which makes
        // PaintVoice jump to the loop start on the first mix.
        ch->sfx = ambient_sfx[i];
        int target = MasterVolume(s_ambient_level.value * leaf->ambient_levels[i]);
        // Faint levels count as silence: a level of 20 at 0.3 gives 6, hence 0, while 200 gives
        // 60.
        if (target < 8) target = 0;
        // 64 bits wide because step may be as large as INT_MAX.
        int64_t volume = ch->master_volume;
        if (volume < target) {
            volume += step;
            if (volume > target) volume = target;
        } else if (volume > target) {
            volume -= step;
            if (volume < target) volume = target;
        }
        ch->master_volume = MasterVolume((double)volume);
        ch->left_volume = ch->right_volume = ch->master_volume;
    }
}

static void UpdateAmbientSounds() {
    if (cl.world_model) S_FadeAmbientVoices(Mod_PointInLeaf(listener_origin, cl.world_model));
}

// Static voices of one effect play as one: the first of them carries the
// summed volumes, so a room full of torches costs one voice in the mixer.
static void MergeStaticVoices() {
    sound_channel_t *combine = nullptr;
    for (int i = FIRST_STATIC_CHANNEL; i < total_channels; i++) {
        sound_channel_t *ch = &sound_channels[i];
        if (!ch->sfx || (!ch->left_volume && !ch->right_volume)) continue;
        // The last carrier is kept, so a run of voices with the same effect needs no new search.
        if (!combine || combine->sfx != ch->sfx) {
            int j = FIRST_STATIC_CHANNEL;
            while (j < i && sound_channels[j].sfx != ch->sfx) j++;
            // The search stops at i at the latest, since the voice matches itself. The carrier may
            // itself be out of earshot; it then plays with the volumes of the others.
            combine = &sound_channels[j];
            if (combine == ch) continue;
        }
        combine->left_volume += ch->left_volume;
        combine->right_volume += ch->right_volume;
        // Volumes of 40, 30 and 20 end up as 90, 0 and 0, and the mixer skips the silent ones. The
        // sums do not pile up because S_Update recomputes the volumes before each merge.
        ch->left_volume = ch->right_volume = 0;
    }
}

// Runs after the merge, so static voices sharing an effect show up as one line with the summed
// volumes.
static void LogAudibleVoices() {
    int audible = 0;
    for (int i = 0; i < total_channels; i++) {
        const sound_channel_t *ch = &sound_channels[i];
        if (ch->sfx && (ch->left_volume || ch->right_volume)) {
            Con_Printf("%3i %3i %s\n", ch->left_volume, ch->right_volume, ch->sfx->name);
            audible++;
        }
    }
    Con_Printf("----(%i)----\n", audible);
}

void S_Update(const vec3_t origin, const vec3_t, const vec3_t right, const vec3_t) {
    if (!sound_started) return;
    // The listener has to be stored first, as both the ambient leaf lookup and the spatialisation
    // below read it.
    VectorCopy(origin, listener_origin);
    VectorCopy(right, listener_right);

    UpdateAmbientSounds();
    for (int i = FIRST_DYNAMIC_CHANNEL; i < total_channels; i++)
        if (sound_channels[i].sfx) SetVoiceVolumes(&sound_channels[i]);
    MergeStaticVoices();
    if (s_log.value) LogAudibleVoices();
    S_MixToRing();
}

// Tops up the ring between updates, using the voice volumes left by the last S_Update; it adds
// nothing while s_mixahead's worth of frames is still queued.
void S_ExtraUpdate() {
    if (s_noextraupdate.value) return;
    S_MixIfStarted();
}
