// The sprite loader over arbitrary files: a file either ends in the loader's
// fatal error or gives a header whose every frame, single or grouped, is a
// record of the size the file gave.
#include "fuzz.h"
#include "lib/sprite.h"
#include "model_fuzz.h"

namespace {

void CheckFrame(const sprite_frame_t *f) {
    FuzzCheck(f && f->width >= 0 && f->height >= 0, "bad sprite frame");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (ModelFuzzInit(), true);
    (void)ready;
    model_t *mod = ModelFuzzLoad("progs/fuzz.spr", data, size, Mod_LoadSpriteModel);
    if (!mod) return 0;
    FuzzCheck(mod->kind == MOD_SPRITE, "sprite loaded as another kind");
    const sprite_header_t *h = (const sprite_header_t *)mod->cache.data;
    FuzzCheck(h && h->numframes >= 1 && h->numframes == mod->numframes, "frame count");
    for (int i = 0; i < h->numframes; i++) {
        if (h->frames[i].kind == SPRITE_FRAME_SINGLE) {
            CheckFrame(h->frames[i].single);
            continue;
        }
        const sprite_group_t *g = h->frames[i].group;
        FuzzCheck(g && g->count >= 1, "empty group");
        for (int j = 0; j < g->count; j++) {
            FuzzCheck(g->intervals[j] > 0, "interval not positive");
            CheckFrame(g->frames[j]);
        }
    }
    return 0;
}

std::vector<std::string> FuzzSeeds() {
    SpriteSpec single;
    single.frames.push_back({false, {}, {SpriteCentredImage(8, 8, 3)}});
    SpriteSpec mixed = single;
    mixed.type = 2;
    mixed.frames.push_back({true, {0.1f, 0.3f}, {SpriteCentredImage(4, 6, 7), SpriteCentredImage(6, 4, 9)}});
    mixed.frames.push_back({false, {}, {SpriteCentredImage(0, 0, 1)}});
    return {FuzzText(SpriteWrite(single)), FuzzText(SpriteWrite(mixed))};
}
