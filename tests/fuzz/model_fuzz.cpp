/*
 * Loads one model at a time into an engine reset to a saved hunk mark, so no load sees what an
 * earlier one left. ModelFuzzInit must run before ModelFuzzLoad, since it makes the model table
 * and sets that mark.
 */
#include "model_fuzz.h"

#include <cstring>

#include "core/common.h"
#include "core/cvar.h"
#include "core/zone.h"
#include "fuzz.h"

static int model_mark;

void ModelFuzzInit(void (*setup)()) {
    FuzzCoreInit(64);
    Mod_Init();
    FuzzSilence();
    if (setup) setup();
    model_mark = Hunk_LowMark();
}

model_t *ModelFuzzLoad(const char *name, const uint8_t *data, size_t size, void (*loader)(model_t *, byte *, int)) {
    // Alias data lives in the cache: free it while the records still name it.
    for (int i = 0; i < mod_numknown; i++)
        if (mod_knownmodels[i].kind == MOD_ALIAS && mod_knownmodels[i].cache.data) Cache_Free(&mod_knownmodels[i].cache);
    memset(mod_knownmodels, 0, sizeof mod_knownmodels);
    mod_numknown = 0;
    Hunk_FreeToLowMark(model_mark);

    byte *image = new byte[size ? size : 1];
    memcpy(image, data, size);
    model_t *mod = Mod_lookupName(name);
    COM_FileBase(mod->name, loadbasename, sizeof loadbasename);
    mod->loadneeded = 0;
    loadmodel = mod;
    bool loaded = FuzzGuard([&] { loader(mod, image, int(size)); });
    delete[] image;
    // Also runs after a loader gave up half way, so hunk damage from a rejected file shows too.
    Hunk_Check();
    return loaded ? mod : nullptr;
}
