// What the model loaders share among themselves: the bounds-checked cursor
// over a file image and a few load-time helpers. Not for other modules.
#pragma once

#include "models/model.h"

// Reads little-endian values from [p, end). The first read that would pass
// the end sets bad, leaves the cursor at the end and returns zeros; later
// reads keep failing, so a loader may read a whole record and check once.
struct mod_reader_t {
    const byte *p;
    const byte *end;
    bool bad;
};

inline mod_reader_t ModR_Make(const byte *start, int64_t length) {
    return mod_reader_t{start, start + length, false};
}
inline int64_t ModR_Left(const mod_reader_t *r) { return r->end - r->p; }

inline bool ModR_Need(mod_reader_t *r, int64_t n) {
    if (n < 0 || ModR_Left(r) < n) {
        r->bad = true;
        r->p = r->end;
        return false;
    }
    return true;
}
inline int32_t ModR_Long(mod_reader_t *r) {
    if (!ModR_Need(r, 4)) return 0;
    int32_t v = K_ReadLE32(r->p);
    r->p += 4;
    return v;
}
inline int16_t ModR_Short(mod_reader_t *r) {
    if (!ModR_Need(r, 2)) return 0;
    int16_t v = K_ReadLE16(r->p);
    r->p += 2;
    return v;
}
inline uint16_t ModR_UShort(mod_reader_t *r) { return (uint16_t)ModR_Short(r); }
inline byte ModR_Byte(mod_reader_t *r) {
    if (!ModR_Need(r, 1)) return 0;
    return *r->p++;
}
inline float ModR_Float(mod_reader_t *r) {
    if (!ModR_Need(r, 4)) return 0;
    float v = K_ReadLEFloat(r->p);
    r->p += 4;
    return v;
}
// The next n bytes in place (null when fewer are left); the cursor moves past them.
inline const byte *ModR_Take(mod_reader_t *r, int64_t n) {
    if (!ModR_Need(r, n)) return nullptr;
    const byte *at = r->p;
    r->p += n;
    return at;
}
inline void ModR_Bytes(mod_reader_t *r, void *dst, int n) {
    const byte *src = ModR_Take(r, n);
    if (src) K_memcpy(dst, src, n);
    else K_memset(dst, 0, n);
}

// True when the host has video, so textures can be created; a dedicated
// host loads everything else the same.
bool Mod_HaveVideo();

// "%s_%i" texture names of the alias and sprite loaders, whole: the texture
// table turns a name longer than its slots hold into a key of its own.
constexpr int MOD_TEXTURE_NAME_SIZE = MAX_MOD_NAME + 32;
void Mod_TextureName(char out[MOD_TEXTURE_NAME_SIZE], const char *format, ...) K_PRINTF(2, 3);

// Drops whatever data the record holds: an alias block goes back to the
// cache, a brush or sprite record forgets its pointers into the level hunk.
// The record keeps its name and reads unloaded.
void Mod_ForgetData(model_t *mod);

// Called by a loader before its first allocation: where Mod_AbortLoad
// releases the hunk to.
void Mod_BeginLoad();
// Refuses the model being loaded (Mod_AbortLoad) and ends the game with the
// message (Host_Error). Outside a load it only ends the game.
K_NORETURN void Mod_LoadFailed(const char *format, ...) K_PRINTF(1, 2);

// The pose vertex arrays of the alias model being loaded, inside the file
// image, in pose order (filled by the alias loader, read by the mesh builder).
extern const alias_vertex_t *alias_poseverts[MAX_ALIAS_POSES];

// The mesh builder's steps: the greedy pass over the current mesh, and one
// strip or fan trial from a start triangle and vertex, returning its length.
void R_Mesh_buildCommands();
int R_Mesh_buildStrip(int start, int vertex);
int R_Mesh_buildFan(int start, int vertex);
