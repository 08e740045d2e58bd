// The mesh loader and its command-list builder over arbitrary files: a file
// either ends in the loader's fatal error or becomes one cache block whose
// offsets, frames, command list and pose data all lie inside it.
#include <cstdlib>
#include <cstring>

#include "fuzz.h"
#include "lib/alias.h"
#include "model_fuzz.h"

namespace {

void CheckBlock(const model_t *mod) {
    const alias_header_t *h = (const alias_header_t *)mod->cache.data;
    FuzzCheck(h != nullptr, "loaded mesh has no block");
    const int total = h->posedataoffset + h->numposes * h->numorderverts * ALIAS_VERTEX_SIZE;
    FuzzCheck(h->numposes >= h->numframes && h->numposes <= MAX_ALIAS_POSES, "pose count");
    for (int i = 0; i < h->numframes; i++) {
        const alias_frame_t *f = &h->frames[i];
        FuzzCheck(f->numposes >= 1 && f->firstpose >= 0 && f->firstpose + f->numposes <= h->numposes, "frame poses");
        FuzzCheck(memchr(f->name, 0, sizeof f->name) != nullptr, "frame name not terminated");
    }
    const int size = h->skinwidth * h->skinheight;
    for (int i = 0; i < h->numskins; i++)
        FuzzCheck(h->skinpixeloffsets[i] > 0 && h->skinpixeloffsets[i] + size <= h->commandsoffset, "skin image");

    // The command list: groups of n vertices (negative n: a fan), each vertex
    // two floats, ended by 0; the vertices are the pose vertices in order.
    const int *cmd = (const int *)((const byte *)h + h->commandsoffset);
    const int *end = (const int *)((const byte *)h + h->posedataoffset);
    int verts = 0, triangles = 0;
    for (;;) {
        FuzzCheck(cmd < end, "command list runs into the poses");
        int n = *cmd++;
        if (!n) break;
        n = abs(n);
        FuzzCheck(n >= 3, "group of fewer than 3 vertices");
        FuzzCheck(end - cmd >= 2 * n, "group runs into the poses");
        cmd += 2 * n;
        verts += n;
        triangles += n - 2;
    }
    FuzzCheck(verts == h->numorderverts, "command vertices differ from the pose vertices");
    FuzzCheck(triangles == h->numtris, "command list does not cover every triangle once");
    FuzzCheck(total > h->posedataoffset || h->numorderverts == 0, "no pose data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (ModelFuzzInit(), true);
    (void)ready;
    model_t *mod = ModelFuzzLoad("progs/fuzz.mdl", data, size, Mod_LoadAliasModel);
    if (!mod) return 0;
    FuzzCheck(mod->kind == MOD_ALIAS, "mesh loaded as another kind");
    CheckBlock(mod);
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    AliasModelSpec grouped = AliasCube();
    AliasSkin skins = AliasPlainSkin(16, 16, 40, 0);
    skins.group = true;
    skins.images.push_back(skins.images[0]);
    skins.intervals = {0.1f, 0.2f};
    grouped.skins.push_back(skins);
    AliasFrame frames;
    frames.group = true;
    frames.poses = {grouped.frames[0].poses[0], grouped.frames[0].poses[0], grouped.frames[0].poses[0]};
    frames.intervals = {0.1f, 0.2f, 0.3f};
    grouped.frames.push_back(frames);
    for (alias_disk_stvert_t &v : grouped.stverts) v.onseam = v.s == 0;
    grouped.triangles[3].facesfront = 0;

    AliasModelSpec tiny = AliasCube();
    tiny.skinwidth = tiny.skinheight = 2;
    tiny.skins = {AliasPlainSkin(2, 2, 5, 6)};
    tiny.triangles.resize(2);
    return {
        FuzzText(AliasWrite(AliasCube())),
        FuzzText(AliasWrite(grouped)),
        FuzzText(AliasWrite(tiny)),
        FuzzText(AliasWrite(AliasLooseTriangles(24))),
    };
}
