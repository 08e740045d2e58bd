// The table of named sound effects and the WAV loader that fills their
// cached samples at the device rate.
#pragma once

#include <cstdint>

#include "core/common.h"
#include "core/zone.h"

constexpr int MAX_SFX = 512;
constexpr int MAX_SFX_NAME = 510;  // characters, without the NUL

struct sfx_t {
    char name[512];
    cache_handle_t cache;  // sfx_pcm_t, null while the samples are not resident
};

// The cached samples of one effect; the frames follow the header.
struct sfx_pcm_t {
    int32_t frames;      // sample frames at the device rate
    int32_t loop_start;  // frame where playback continues after the end; -1 = no loop
    int32_t rate;        // the device rate the samples were converted to
    int32_t width;       // bytes per sample: 1 (signed 8-bit) or 2 (signed 16-bit, host order)
    int32_t stereo;      // always 0
    byte samples[];      // frames x width bytes follow the header
};

extern sfx_t *sfx_table;  // MAX_SFX entries on the hunk once sound has started
extern int sfx_count;

void S_AllocSfxTable();
sfx_t *S_FindName(const char *name);
sfx_t *S_PrecacheSound(const char *name);
void S_TouchSound(const char *name);
sfx_pcm_t *S_CacheSfx(sfx_t *sfx);
// The conversion half of S_CacheSfx: parses a whole WAV image and fills the
// effect's cache block; null (with its message printed) when it cannot.
sfx_pcm_t *S_ConvertWav(sfx_t *sfx, const byte *data, int length);

// A chunk found by S_WavFindChunk: its header lies at offset in the file,
// its data at offset + 8; present is the part of the data inside the file.
struct wav_chunk_t {
    int offset;
    int length;   // as the header says, 0 or more
    int present;  // min(length, bytes left in the file)
};
bool S_WavFindChunk(const byte *data, int size, int start, const char *id, wav_chunk_t *chunk);
void S_DumpWavChunks(const byte *data, int size);
