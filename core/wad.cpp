// WAD2 lumps: "gfx.wad" loaded once onto the hunk and looked up by name.
#include "core/wad.h"

#include <cstring>

#include "core/filesys.h"
#include "core/sys.h"
#include "core/zone.h"

int wad_numlumps;
wad_lumpinfo_t *wad_lumps;
byte *wad_base;

static constexpr int WAD_HEADER_SIZE = 12;
static constexpr int WAD_DIRENTRY_SIZE = 32;
static constexpr int WAD_NAME_SIZE = 16;
static constexpr int PIC_HEADER_SIZE = 8;  // int32 width, int32 height

void W_CleanupName(const char *in, char *out) {
    int i = 0;
    for (; i < WAD_NAME_SIZE && in[i]; i++) {
        char c = in[i];
        out[i] = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
    }
    for (; i < WAD_NAME_SIZE; i++) out[i] = 0;
}

// The stored little-endian width and height become host-order ints in place.
void SwapPic(void *pic) {
    byte *p = static_cast<byte *>(pic);
    int32_t size[2] = {K_ReadLE32(p), K_ReadLE32(p + 4)};
    memcpy(p, size, sizeof size);
}

// The file is trusted no more than any other data: the directory and every
// lump must lie inside what was read, and a picture's pixels inside its lump,
// because the 2-D code reads them by the sizes stored here. A damaged file is
// fatal like a missing one, with words that say what is wrong with it.
static void CheckLump(const wad_lumpinfo_t *l, int index, int filesize, const char *filename) {
    if (l->filepos < 0 || l->size < 0 || int64_t(l->filepos) + l->size > filesize)
        Sys_Error("W_LoadWadFile: lump %i of %s (%i bytes at %i) lies outside the file", index, filename, l->size,
                  l->filepos);
    if (l->type != TYP_QPIC) return;
    if (l->size < PIC_HEADER_SIZE)
        Sys_Error("W_LoadWadFile: picture %i of %s is shorter than its header", index, filename);
    int32_t width = K_ReadLE32(wad_base + l->filepos);
    int32_t height = K_ReadLE32(wad_base + l->filepos + 4);
    if (width < 0 || height < 0 || int64_t(width) * height > int64_t(l->size) - PIC_HEADER_SIZE)
        Sys_Error("W_LoadWadFile: picture %i of %s (%i x %i) is larger than its lump", index, filename, width,
                  height);
}

void W_LoadWadFile(const char *filename) {
    wad_base = COM_LoadHunkFile(filename);
    if (!wad_base) Sys_Error("W_LoadWadFile: couldn't load %s", filename);
    int filesize = com_filesize;

    if (filesize < 4 || memcmp(wad_base, "WAD2", 4) != 0) Sys_Error("Wad file %s doesn't have WAD2 id\n", filename);
    if (filesize < WAD_HEADER_SIZE) Sys_Error("W_LoadWadFile: %s is too short for its header", filename);

    int numlumps = K_ReadLE32(wad_base + 4);
    int infotableofs = K_ReadLE32(wad_base + 8);
    if (numlumps < 0) Sys_Error("W_LoadWadFile: %s has a bad lump count %i", filename, numlumps);
    if (infotableofs < 0 || int64_t(infotableofs) + int64_t(numlumps) * WAD_DIRENTRY_SIZE > filesize)
        Sys_Error("W_LoadWadFile: directory of %s (%i lumps at %i) lies outside the file", filename, numlumps,
                  infotableofs);

    // The directory may sit at any offset in the file, so it is converted
    // into an aligned array rather than used where it lies.
    wad_lumps = static_cast<wad_lumpinfo_t *>(Hunk_AllocName(numlumps * int(sizeof(wad_lumpinfo_t)), "wadlump"));
    wad_numlumps = numlumps;
    for (int i = 0; i < numlumps; i++) {
        const byte *raw = wad_base + infotableofs + i * WAD_DIRENTRY_SIZE;
        wad_lumpinfo_t *l = &wad_lumps[i];
        l->filepos = K_ReadLE32(raw);
        l->disksize = K_ReadLE32(raw + 4);
        l->size = K_ReadLE32(raw + 8);
        l->type = char(raw[12]);
        l->compression = char(raw[13]);
        l->pad1 = char(raw[14]);
        l->pad2 = char(raw[15]);
        W_CleanupName(reinterpret_cast<const char *>(raw + 16), l->name);
        CheckLump(l, i, filesize, filename);
        if (l->type == TYP_QPIC) SwapPic(wad_base + l->filepos);
    }
}

wad_lumpinfo_t *W_GetLumpinfo(const char *name) {
    char clean[WAD_NAME_SIZE];
    W_CleanupName(name, clean);
    for (int i = 0; i < wad_numlumps; i++)
        if (strncmp(clean, wad_lumps[i].name, WAD_NAME_SIZE) == 0) return &wad_lumps[i];
    Sys_Error("W_GetLumpinfo: %s not found", name);
}

void *W_GetLumpName(const char *name) { return wad_base + W_GetLumpinfo(name)->filepos; }

void *W_GetLumpNum(int num) {
    if (num < 0 || num >= wad_numlumps) Sys_Error("W_GetLumpNum: bad number: %i", num);
    return wad_base + wad_lumps[num].filepos;
}
