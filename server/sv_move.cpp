#include "server/progs.h"
#include "server/world.h"

// Placeholder: monster movement arrives with its own module; no step is taken.
int SV_movestep(edict_t *, float *, int) { return 0; }
int SV_CheckBottom(edict_t *) { return 0; }
void PF_monster_goal_step() { G_FLOAT(OFS_RETURN) = 0; }
