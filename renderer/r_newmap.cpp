// New-map preparation: lightmap packing, surface polygons, the sky texture.
#include "renderer/r_local.h"

// Placeholder: level preparation arrives with the world renderer; until then
// a new level only drops the previous level's particles.
void R_beginNewMap() { R_Particles_clear(); }
