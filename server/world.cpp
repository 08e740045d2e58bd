#include "server/world.h"

// Placeholder: the collision world arrives with its own module; nothing is
// linked yet, so there is nothing to unlink.
void SV_UnlinkEdict(edict_t *) {}
