// The WAD2 loader over arbitrary files ("gfx.wad" in the game directory):
// a file either ends in the loader's fatal error or gives a directory whose
// every lump, and every picture's pixels, lie inside the file.
#include <cstring>

#include "core/filesys.h"
#include "core/wad.h"
#include "core/zone.h"
#include "files_fuzz.h"
#include "fuzz.h"
#include "lib/wad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string game = FilesFuzzInit();
    static const int mark = Hunk_LowMark();
    Hunk_FreeToLowMark(mark);
    FuzzCheck(FuzzWriteFile(game + "/gfx.wad", data, size), "cannot write gfx.wad");
    wad_numlumps = 0;
    if (!FuzzGuard([] { W_LoadWadFile("gfx.wad"); })) return 0;
    FuzzCheck(com_filesize == int(size), "file size");
    for (int i = 0; i < wad_numlumps; i++) {
        const wad_lumpinfo_t *l = &wad_lumps[i];
        FuzzCheck(l->filepos >= 0 && l->size >= 0 && int64_t(l->filepos) + l->size <= int64_t(size), "lump outside");
        // The name as stored is the one W_GetLumpinfo finds (or an earlier
        // lump of the same name).
        char name[17] = {};
        memcpy(name, l->name, 16);
        const wad_lumpinfo_t *found = nullptr;
        FuzzCheck(FuzzGuard([&] { found = W_GetLumpinfo(name); }), "stored lump name not found");
        FuzzCheck(found <= l && !strncmp(found->name, l->name, 16), "wrong lump found");
        if (l->type != TYP_QPIC) continue;
        int32_t wh[2];
        memcpy(wh, W_GetLumpNum(i), sizeof wh);
        FuzzCheck(wh[0] >= 0 && wh[1] >= 0 && int64_t(wh[0]) * wh[1] + 8 <= l->size, "picture larger than its lump");
    }
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    WadWriter w;
    w.add_picture("conchars", 16, 16, std::vector<uint8_t>(256, 7));
    w.add_picture("Face", 3, 5, std::vector<uint8_t>(15, 9));
    w.add("palette", TYP_PALETTE, std::vector<uint8_t>(768, 1));
    w.add("sound", TYP_SOUND, {1, 2, 3});
    WadWriter empty;
    return {FuzzText(w.build()), FuzzText(empty.build())};
}
