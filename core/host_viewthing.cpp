// Viewthing commands: swap the model a level's "viewthing" entity shows and
// step through its frames. They change the client's model table and the
// server's entity together, so they work in a local game only.
#include <cstdlib>

#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
#include "models/model.h"
#include "server/edict.h"
#include "server/server.h"

static edict_t *Host_FindViewthing() {
    for (int i = 0; i < sv.num_edicts; i++) {
        edict_t *e = EDICT_NUM(i);
        const char *classname = PR_CheckedString(e->v.classname);
        if (classname && !K_strcmp(classname, "viewthing")) return e;
    }
    Con_Printf("No viewthing on map\n");
    return nullptr;
}

// The client's model slot the viewthing shows; null for an index the table
// does not have (slot 0 stays empty).
static model_t **ViewthingSlot(const edict_t *e) {
    int index = PR_TruncToInt(e->v.model_index);
    if (index < 1 || index >= MAX_MODELS) return nullptr;
    return &cl.precached_models[index];
}

static model_t *ViewthingModel(const edict_t *e) {
    model_t **slot = ViewthingSlot(e);
    return slot ? *slot : nullptr;
}

// Only alias models carry frame names; other kinds print nothing.
static void Host_PrintFrameName(model_t *m, int frame) {
    if (m->kind != MOD_ALIAS) return;
    const alias_header_t *header = static_cast<const alias_header_t *>(Mod_Extradata(m));
    if (!header || frame < 0 || frame >= header->numframes) return;
    Con_Printf("frame %i: %s\n", frame, header->frames[frame].name);
}

// A frame number inside the model's frames.
static int ClampFrame(const model_t *m, int frame) {
    if (frame >= m->numframes) frame = m->numframes - 1;
    return frame < 0 ? 0 : frame;
}

void Host_Viewmodel_f() {
    edict_t *e = Host_FindViewthing();
    if (!e) return;
    const char *name = Cmd_Argv(1);
    model_t *m = name[0] ? Mod_ForName(name, 0) : nullptr;
    if (!m) {
        Con_Printf("Can't load %s\n", name);
        return;
    }
    model_t **slot = ViewthingSlot(e);
    if (!slot) return;
    e->v.frame = 0;
    *slot = m;
}

void Host_Viewframe_f() {
    edict_t *e = Host_FindViewthing();
    if (!e) return;
    model_t *m = ViewthingModel(e);
    if (!m) return;
    e->v.frame = float(ClampFrame(m, atoi(Cmd_Argv(1))));
}

static void StepFrame(int step) {
    edict_t *e = Host_FindViewthing();
    if (!e) return;
    model_t *m = ViewthingModel(e);
    if (!m) return;
    // Clamped before the step too, so a frame the program set far out of range cannot overflow.
    int frame = ClampFrame(m, ClampFrame(m, PR_TruncToInt(e->v.frame)) + step);
    e->v.frame = float(frame);
    Host_PrintFrameName(m, frame);
}

void Host_Viewnext_f() { StepFrame(1); }

void Host_Viewprev_f() { StepFrame(-1); }
