#include "core/wad.h"

// Placeholder: link stubs until this module is written.

int wad_numlumps{};
wad_lumpinfo_t *wad_lumps{};
byte *wad_base{};
void W_LoadWadFile(const char *) {}
void W_CleanupName(const char *, char *) {}
wad_lumpinfo_t * W_GetLumpinfo(const char *) { return nullptr; }
void * W_GetLumpName(const char *) { return nullptr; }
void * W_GetLumpNum(int) { return nullptr; }
void SwapPic(void *) {}
