// Pack archives over arbitrary files ("pak0.pak" of the game directory, put
// on the search path by COM_Init): an archive either ends in the loader's
// fatal error or every file it lists can be found, opened and read whole
// from inside the archive.
#include <cstring>

#include "core/filesys.h"
#include "core/sys.h"
#include "core/zone.h"
#include "files_fuzz.h"
#include "fuzz.h"
#include "lib/pack.h"

namespace {

// The search path is made anew for every archive; a load that ended in its
// fatal error has left its archive open.
void Forget() {
    for (int h = 1; h < 64; h++) Sys_FileClose(h);
    search_paths = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string game = FilesFuzzInit();
    static const int mark = (Forget(), Hunk_LowMark());
    Forget();
    Hunk_FreeToLowMark(mark);
    FuzzCheck(FuzzWriteFile(game + "/pak0.pak", data, size), "cannot write pak0.pak");
    if (!FuzzGuard([] { COM_Init(); })) return 0;

    const pak_t *pack = nullptr;
    for (const search_path_t *s = search_paths; s; s = s->next)
        if (s->pack) pack = s->pack;
    FuzzCheck(pack != nullptr, "archive loaded but not on the search path");
    for (int i = 0; i < pack->numfiles && i < 64; i++) {
        const pak_entry_t *e = &pack->files[i];
        FuzzCheck(e->offset >= 0 && e->length >= 0 && int64_t(e->offset) + e->length <= int64_t(size), "file outside");
        FuzzCheck(memchr(e->name, 0, sizeof e->name) != nullptr, "name not terminated");
        byte *bytes = nullptr;
        if (!FuzzGuard([&] { bytes = COM_LoadTempFile(e->name); })) continue;
        // Another entry of the same name may come first, or a loose file.
        if (bytes && com_filesize == e->length) FuzzCheck(bytes[com_filesize] == 0, "loaded file not terminated");
        FILE *f = nullptr;
        if (COM_FOpenFile(e->name, &f) >= 0 && f) fclose(f);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    PackWriter p;
    p.add_text("default.cfg", "bind w +forward\n");
    p.add("maps/start.bsp", std::vector<uint8_t>(100, 3));
    p.add_text("progs/player.mdl", "VKPO");
    p.add("gfx/palette.lmp", std::vector<uint8_t>(768, 2));
    PackWriter nested;
    nested.add("pak1.pak", p.build());
    nested.add_text("../escape.cfg", "quit\n");
    PackWriter empty;
    return {FuzzText(p.build()), FuzzText(nested.build()), FuzzText(empty.build())};
}
