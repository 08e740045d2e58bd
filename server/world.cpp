#include "server/world.h"

#include "models/bspfile.h"

// Placeholder: the collision world arrives with its own module. Nothing is
// linked, every point is open and every move goes the whole way.
void SV_ClearWorld() {}
void SV_UnlinkEdict(edict_t *) {}
void SV_LinkEdict(edict_t *, int) {}
int SV_PointContents(const float *) { return CONTENTS_EMPTY; }

trace_t SV_Move(const float *, const float *, const float *, const float *end, int, edict_t *) {
    trace_t trace = {};
    trace.fraction = 1;
    for (int i = 0; i < 3; i++) trace.end_pos[i] = end[i];
    return trace;
}
