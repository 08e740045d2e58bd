// The model table: lookup by name, load on demand, dispatch by magic, and
// access to the evictable alias data.
#include "models/model.h"

#include <cstdarg>

#include "client/client.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "models/model_local.h"

// Records are never removed or reordered, so a model_t pointer stays valid
// for the life of the process; the table survives levels and Host_Error.
model_t mod_knownmodels[MAX_MOD_KNOWN];
int mod_numknown;

// The record being loaded and the base name its allocations are named with.
model_t *loadmodel;
char loadbasename[32];

bool Mod_HaveVideo() { return cls.conn_state != CONN_DEDICATED; }

void Mod_TextureName(char out[MOD_TEXTURE_NAME_SIZE], const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(out, MOD_TEXTURE_NAME_SIZE, format, ap);
    va_end(ap);
}

// The hunk low mark before the current load began; NO_LOAD_MARK while no
// load has taken one, so that nothing is ever released to a mark of a load
// that is over.
constexpr int NO_LOAD_MARK = -1;
static int load_hunk_mark = NO_LOAD_MARK;

// Set when a level's model lists named more models than the table holds:
// the next Mod_ClearAll then empties the table, so the next level finds room.
static bool mod_table_overflowed;

void Mod_BeginLoad() { load_hunk_mark = Hunk_LowMark(); }

// For a brush or sprite record the cache slot holds a hunk pointer, never a
// cache block, so only an alias record has anything to give back.
void Mod_ForgetData(model_t *mod) {
    if (mod->kind == MOD_ALIAS && mod->cache.data) Cache_Free(&mod->cache);
    model_t blank{};
    K_memcpy(blank.name, mod->name, sizeof blank.name);
    *mod = blank;
    mod->loadneeded = 1;
}

// Both the end of a load and its abandonment leave the loader at rest.
static void EndLoad() {
    loadmodel = nullptr;
    load_hunk_mark = NO_LOAD_MARK;
}

void Mod_AbortLoad() {
    model_t *mod = loadmodel;
    if (!mod) return;
    int mark = load_hunk_mark;
    EndLoad();
    // The next lookup of the name loads the file again, and nothing keeps a
    // pointer into the hunk space released here. An alias record's cache
    // block is only allocated once its load can no longer fail; inline
    // records get their copies of a map only then, too.
    Mod_ForgetData(mod);
    if (mark != NO_LOAD_MARK) Hunk_FreeToLowMark(mark);
}

void Mod_LoadFailed(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    Host_ErrorAfter([](const char *) { Mod_AbortLoad(); }, format, ap);
}

model_t *Mod_lookupName(const char *name) {
    // Names come from model lists and game programs: a bad one ends the game.
    if (!name || !name[0]) Mod_LoadFailed("Mod_ForName: NULL name");

    for (int i = 0; i < mod_numknown; i++)
        if (!K_strcmp(mod_knownmodels[i].name, name)) return &mod_knownmodels[i];

    if (mod_numknown == MAX_MOD_KNOWN) {
        mod_table_overflowed = true;
        Mod_LoadFailed("mod_numknown == MAX_MOD_KNOWN");
    }
    model_t *mod = &mod_knownmodels[mod_numknown];
    // Bounded to 511 bytes: the stored name keeps at most 510 characters.
    K_strncpy(mod->name, name, MAX_MOD_NAME - 1);
    mod->loadneeded = 1;
    mod_numknown++;
    return mod;
}

static bool MagicIs(const byte *buffer, int length, const char magic[4]) {
    return length >= 4 && K_memcmp(buffer, magic, 4) == 0;
}

model_t *Mod_loadModelFile(model_t *mod, int crash) {
    // Small files stay in this buffer; larger ones go to temporary high-hunk
    // memory. Either way the image lives only for the load.
    byte stackbuf[1024];
    byte *buffer = COM_LoadIntoBuffer(mod->name, stackbuf, sizeof stackbuf);
    if (!buffer) {
        // A game program's precache or the client's beam: the game cannot go on.
        if (crash) Host_Error("Mod_NumForName: %s not found", mod->name);
        return nullptr;
    }
    int length = com_filesize;

    COM_FileBase(mod->name, loadbasename, sizeof loadbasename);
    // The record reads unloaded until the loader has built all of it, so a
    // load ended half-way by Host_Error leaves nothing reachable. What it
    // held before (a sprite's pointer into an old level) does not survive
    // into a load of another kind.
    Mod_ForgetData(mod);
    loadmodel = mod;

    if (MagicIs(buffer, length, ALIAS_MAGIC)) Mod_LoadAliasModel(mod, buffer, length);
    else if (MagicIs(buffer, length, SPRITE_MAGIC)) Mod_LoadSpriteModel(mod, buffer, length);
    else Mod_LoadBrushModel(mod, buffer, length);
    mod->loadneeded = 0;
    EndLoad();
    return mod;
}

model_t *Mod_loadIfNeeded(model_t *mod, int crash) {
    if (!mod->loadneeded) {
        if (mod->kind != MOD_ALIAS) return mod;
        // Cache_Check also marks the block as recently used.
        if (Cache_Check(&mod->cache)) return mod;
    }
    return Mod_loadModelFile(mod, crash);
}

model_t *Mod_ForName(const char *name, int crash) {
    return Mod_loadIfNeeded(Mod_lookupName(name), crash);
}

void Mod_TouchModel(const char *name) {
    model_t *mod = Mod_lookupName(name);
    if (!mod->loadneeded && mod->kind == MOD_ALIAS) Cache_Check(&mod->cache);
}

void Mod_ClearAll() {
    if (mod_table_overflowed) {
        // Nothing holds a record across a level change (the server and the
        // client clear their lists with it), so every name can go; the
        // models the next level needs are read again.
        mod_table_overflowed = false;
        for (int i = 0; i < mod_numknown; i++) {
            Mod_ForgetData(&mod_knownmodels[i]);
            mod_knownmodels[i].name[0] = 0;
        }
        mod_numknown = 0;
        return;
    }
    for (int i = 0; i < mod_numknown; i++)
        if (mod_knownmodels[i].kind != MOD_ALIAS) mod_knownmodels[i].loadneeded = 1;
}

void *Mod_Extradata(model_t *mod) {
    // Only alias data is in the cache; a sprite keeps a hunk pointer there
    // that must not be handed to the cache.
    if (mod->kind != MOD_ALIAS) return mod->cache.data;

    void *data = Cache_Check(&mod->cache);
    if (data) return data;
    Mod_loadModelFile(mod, 1);
    // A file that is no mesh any more gives the caller nothing it can read
    // as one.
    if (mod->kind != MOD_ALIAS) Host_Error("Mod_Extradata: %s is no longer a mesh", mod->name);
    if (!mod->cache.data) Sys_Error("Mod_Extradata: caching failed");
    return mod->cache.data;
}

void Mod_Print() {
    Con_Printf("Cached models:\n");
    for (int i = 0; i < mod_numknown; i++)
        Con_Printf("%8p : %s\n", mod_knownmodels[i].cache.data, mod_knownmodels[i].name);
}
