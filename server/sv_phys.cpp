#include "server/server.h"

#include "core/cvar.h"

// Placeholder: registered with the rest of physics when it arrives.
cvar_t sv_gravity{"sv_gravity", "800", 0, 1};

// Placeholder: physics arrives with the server.
void SV_Physics() {}
