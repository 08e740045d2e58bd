#include "sound/snd_mem.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "sound/snd_device.h"
#include "sound/sound.h"

sfx_t *sfx_table;
int sfx_count;

constexpr int SFX_HEADER_SIZE = (int)offsetof(sfx_pcm_t, samples);
// Block headers and rounding inside the cache, and small high allocations.
constexpr int CACHE_SLACK = 4096;

// Entries named while the host starts (the ambient loops, the client's
// impact sounds) are held for good; later ones only while something holds
// them. A slot given back when the table filled is free until it is named
// again.
static int sfx_startup_count;
static bool sfx_free[MAX_SFX];

void S_AllocSfxTable() {
    sfx_table = (sfx_t *)Hunk_AllocName(MAX_SFX * (int)sizeof(sfx_t), "sfx_t");
    sfx_count = 0;
    sfx_startup_count = 0;
    memset(sfx_free, 0, sizeof sfx_free);
}

// The handles the program keeps are the current level's list and the voices.
static bool SfxHeld(const sfx_t *sfx) {
    if (sfx - sfx_table < sfx_startup_count) return true;
    for (int i = 0; i < MAX_CHANNELS; i++)
        if (sound_channels[i].sfx == sfx) return true;
    for (int i = 0; i < MAX_SOUNDS; i++)
        if (cl.precached_sounds[i] == sfx) return true;
    return false;
}

// Sound lists of many levels fill the table, which outlives them: when it
// is full, every entry nothing holds is given back (samples and all), so a
// later level's sounds still find room.
static int FreeUnheldEntries() {
    int freed = 0;
    for (int i = 0; i < sfx_count; i++) {
        sfx_t *sfx = &sfx_table[i];
        if (sfx_free[i] || SfxHeld(sfx)) continue;
        if (sfx->cache.data) Cache_Free(&sfx->cache);
        sfx->name[0] = 0;
        sfx_free[i] = true;
        freed++;
    }
    return freed;
}

static sfx_t *TakeEntry() {
    if (sfx_count < MAX_SFX) return &sfx_table[sfx_count++];
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < MAX_SFX; i++) {
            if (!sfx_free[i]) continue;
            sfx_free[i] = false;
            return &sfx_table[i];
        }
        if (!FreeUnheldEntries()) break;
    }
    return nullptr;
}

// The names come from the server's sound list, game programs and commands:
// a bad one ends the game, not the program.
sfx_t *S_FindName(const char *name) {
    if (!name) Host_Error("S_FindName: NULL\n");
    if (K_strlen(name) > MAX_SFX_NAME) Host_Error("Sound name too long: %s", name);
    for (int i = 0; i < sfx_count; i++)
        if (!sfx_free[i] && !K_strcmp(sfx_table[i].name, name)) return &sfx_table[i];
    sfx_t *sfx = TakeEntry();
    if (!sfx) Host_Error("S_FindName: out of sfx_t");
    K_strncpy(sfx->name, name, (int)sizeof(sfx->name));
    sfx->cache.data = nullptr;
    if (!host_initialized) sfx_startup_count = sfx_count;
    return sfx;
}

sfx_t *S_PrecacheSound(const char *name) {
    if (!sound_started || s_disabled.value) return nullptr;
    sfx_t *sfx = S_FindName(name);
    if (s_precache.value) S_CacheSfx(sfx);
    return sfx;
}

void S_TouchSound(const char *name) {
    if (!sound_started) return;
    Cache_Check(&S_FindName(name)->cache);
}

sfx_pcm_t *S_CacheSfx(sfx_t *sfx) {
    sfx_pcm_t *sc = (sfx_pcm_t *)Cache_Check(&sfx->cache);
    if (sc) return sc;

    char path[256];
    K_strncpy(path, "sound/", (int)sizeof(path));
    K_strncat(path, sfx->name, (int)sizeof(path));
    byte stackbuf[1024];
    byte *data = COM_LoadIntoBuffer(path, stackbuf, (int)sizeof(stackbuf));
    if (!data) {
        Con_Printf("Couldn't load %s\n", path);
        return nullptr;
    }
    // The image lives in stackbuf or the temporary hunk block, both of which
    // outlast the conversion and need no release here.
    return S_ConvertWav(sfx, data, com_filesize);
}

// ------------------------------------------------------------ WAV parsing

bool S_WavFindChunk(const byte *data, int size, int start, const char *id, wav_chunk_t *chunk) {
    int64_t pos = start;
    while (pos >= 0 && pos + 8 <= size) {
        int32_t length = K_ReadLE32(data + pos + 4);
        if (length < 0) return false;
        if (!memcmp(data + pos, id, 4)) {
            int64_t left = size - pos - 8;
            chunk->offset = (int)pos;
            chunk->length = length;
            chunk->present = (int)(length < left ? length : left);
            return true;
        }
        pos += 8 + (((int64_t)length + 1) & ~int64_t(1));
    }
    return false;
}

void S_DumpWavChunks(const byte *data, int size) {
    int64_t pos = 12;
    while (pos + 8 <= size) {
        int32_t length = K_ReadLE32(data + pos + 4);
        char id[5];
        memcpy(id, data + pos, 4);
        id[4] = 0;
        Con_Printf("0x%08x : %s (%d)\n", (unsigned)pos, id, length);
        if (length < 0) return;
        pos += 8 + (((int64_t)length + 1) & ~int64_t(1));
    }
}

// What the chunks of one file say, every field checked against the image.
struct wav_info_t {
    int rate;
    int width;     // bits per sample / 8
    int channels;
    int loop_start;          // -1 = no loop
    int64_t samples;         // from the data chunk or the loop marker, before cutting
    int present_samples;     // whole samples actually in the image
    const byte *sample_data; // null without a data chunk
};

static const byte *ChunkData(const byte *data, const wav_chunk_t *c) { return data + c->offset + 8; }

// The "cue " chunk gives the loop start, a "LIST" chunk behind it marked
// "mark" the loop length. A chunk too short for its field counts as absent.
// Returns whether a loop marker set the sample count (in *marker_samples).
// A negative cue position cannot be a loop start and counts as no loop.
static bool ParseLoop(const byte *data, int size, int riff_data, wav_info_t *info, int64_t *marker_samples) {
    wav_chunk_t cue, list;
    info->loop_start = -1;
    if (!S_WavFindChunk(data, size, riff_data, "cue ", &cue) || cue.present < 28) return false;
    int32_t start = K_ReadLE32(ChunkData(data, &cue) + 24);
    if (start < 0) return false;
    info->loop_start = start;
    int64_t behind = (int64_t)cue.offset + 8 + (((int64_t)cue.length + 1) & ~int64_t(1));
    if (behind > size || !S_WavFindChunk(data, size, (int)behind, "LIST", &list) || list.present < 24) return false;
    if (memcmp(ChunkData(data, &list) + 20, "mark", 4)) return false;
    *marker_samples = (int64_t)start + K_ReadLE32(ChunkData(data, &list) + 16);
    return true;
}

static bool ParseWav(const sfx_t *sfx, const byte *data, int size, wav_info_t *info) {
    wav_chunk_t riff, fmt, samples;
    if (!S_WavFindChunk(data, size, 0, "RIFF", &riff) || riff.present < 4 || memcmp(ChunkData(data, &riff), "WAVE", 4)) {
        Con_Printf("Missing RIFF/WAVE chunks\n");
        return false;
    }
    int riff_data = riff.offset + 12;
    if (!S_WavFindChunk(data, size, riff_data, "fmt ", &fmt) || fmt.present < 16) {
        Con_Printf("Missing fmt chunk\n");
        return false;
    }
    const byte *f = ChunkData(data, &fmt);
    if (K_ReadLE16(f) != 1) {
        Con_Printf("Microsoft PCM format only\n");
        return false;
    }
    info->channels = K_ReadLE16(f + 2);
    info->rate = K_ReadLE32(f + 4);
    info->width = K_ReadLE16(f + 14) / 8;

    int64_t marker_samples = 0;
    bool have_marker = ParseLoop(data, size, riff_data, info, &marker_samples);

    bool have_data = S_WavFindChunk(data, size, riff_data, "data", &samples);
    if (!have_data) Con_Printf("Missing data chunk\n");
    info->sample_data = have_data ? ChunkData(data, &samples) : nullptr;
    bool width_ok = info->width == 1 || info->width == 2;
    int64_t declared = have_data && width_ok ? samples.length / info->width : 0;
    info->present_samples = have_data && width_ok ? samples.present / info->width : 0;
    info->samples = declared;
    if (have_marker) {
        // A negative loop length is as impossible as one past the data. One
        // broken file costs its own sound, not the game.
        if (have_data && width_ok && (marker_samples > declared || marker_samples < 0)) {
            Con_Printf("Sound %s has a bad loop length\n", sfx->name);
            return false;
        }
        info->samples = marker_samples;
    }

    if (info->channels != 1) {
        Con_Printf("%s is a stereo sample\n", sfx->name);
        return false;
    }
    if (!width_ok) {
        Con_Printf("%s has %i-bit samples, not 8 or 16\n", sfx->name, info->width * 8);
        return false;
    }
    if (info->rate <= 0) {
        Con_Printf("%s has a bad sample rate %i\n", sfx->name, info->rate);
        return false;
    }
    // A header may promise more than the file holds: play what is there.
    if (info->samples < 0) info->samples = 0;
    if (info->samples > info->present_samples) info->samples = info->present_samples;
    return true;
}

// ------------------------------------------------------------- conversion

static int SourceSample(const wav_info_t *info, int64_t index) {
    if (info->width == 2) return K_ReadLE16(info->sample_data + index * 2);
    return (info->sample_data[index] - 128) * 256;
}

// Nearest-lower resampling in 8.8 fixed point; the position is 64-bit so a
// long effect cannot wrap it, and the index is held inside the source.
static void ResampleInto(sfx_pcm_t *sc, const wav_info_t *info, float step) {
    const int frames = sc->frames;
    if (step == 1.0f && info->width == 1 && sc->width == 1) {
        // frames came through a float division and may round past the source.
        int copied = frames < info->samples ? frames : (int)info->samples;
        for (int i = 0; i < copied; i++) sc->samples[i] = (byte)(info->sample_data[i] - 128);
        memset(sc->samples + copied, 0, (size_t)(frames - copied));
        return;
    }
    const int64_t fracstep = (int64_t)(step * 256);
    const int64_t last = info->samples - 1;
    int16_t *out16 = (int16_t *)sc->samples;
    int64_t position = 0;
    for (int i = 0; i < frames; i++, position += fracstep) {
        int64_t index = position >> 8;
        int value = SourceSample(info, index < last ? index : last);
        if (sc->width == 2)
            out16[i] = (int16_t)value;
        else
            sc->samples[i] = (byte)(int8_t)(value >> 8);
    }
}

sfx_pcm_t *S_ConvertWav(sfx_t *sfx, const byte *data, int length) {
    wav_info_t info;
    if (!ParseWav(sfx, data, length, &info)) return nullptr;
    const int device_rate = audio_device ? audio_device->rate : 0;
    if (device_rate <= 0) return nullptr;

    const float step = (float)info.rate / (float)device_rate;
    const float frames_f = (float)info.samples / step;
    const int stored_width = s_loadas8bit.value ? 1 : info.width;
    // The block has room for frames at the source width, as loaders have
    // always asked. A slow source rate can make that more than the cache
    // could ever hold (it lies between the hunk's low end and the file
    // image), which the cache would make fatal; such a file is refused.
    const double need = (double)frames_f * info.width + SFX_HEADER_SIZE;
    const double room = (double)host_parms.mem_size - Hunk_LowMark() - length - CACHE_SLACK;
    if (need >= (double)INT_MAX || need > room) {
        Con_Printf("%s is too long\n", sfx->name);
        return nullptr;
    }
    const int frames = (int)frames_f;
    const int size = SFX_HEADER_SIZE + frames * info.width;

    sfx_pcm_t *sc = (sfx_pcm_t *)Cache_Alloc(&sfx->cache, size, sfx->name);
    if (!sc) return nullptr;
    sc->frames = frames;
    sc->loop_start = info.loop_start < 0 ? -1 : S_SaturateToInt((float)info.loop_start / step);
    sc->rate = device_rate;
    sc->width = stored_width;
    sc->stereo = 0;
    if (frames > 0) ResampleInto(sc, &info, step);
    return sc;
}
