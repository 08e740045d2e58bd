// WAD2 lumps: the small pictures and the console character set in "gfx.wad".
#pragma once

#include "core/common.h"

// Loads a lump archive onto the hunk and hands out pointers into it; W_LoadWadFile must run before
// the lookups, which stop in Sys_Error instead of returning null.
struct wad_lumpinfo_t {
    int filepos;
    int disksize;
    int size;
    char type;
    char compression;
    char pad1, pad2;
    // Lower-cased and zero-padded; a 16-character name has no terminator, so comparisons need a
    // length limit.
    char name[16];
};
static_assert(sizeof(wad_lumpinfo_t) == 32, "WAD2 directory entries are 32 bytes");

constexpr char TYP_LUMPY = 64;  // 64 + grab command number
constexpr char TYP_PALETTE = 64;
constexpr char TYP_QTEX = 65;
constexpr char TYP_QPIC = 66;
constexpr char TYP_SOUND = 67;
constexpr char TYP_MIPTEX = 68;

extern int wad_numlumps;
extern wad_lumpinfo_t *wad_lumps;
extern byte *wad_base;

void W_LoadWadFile(const char *filename);
void W_CleanupName(const char *in, char *out);
wad_lumpinfo_t *W_GetLumpinfo(const char *name);
void *W_GetLumpName(const char *name);
void *W_GetLumpNum(int num);
// Loading already does this for each TYP_QPIC lump; repeating it on a big-endian host would swap
// the sizes back.
void SwapPic(void *pic);
