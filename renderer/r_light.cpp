// Lightmaps and dynamic lights.
#include "renderer/r_local.h"

// Placeholder: lightmap blocks and dynamic lights arrive with the lightmap renderer.
void R_Lightmap_drawChains() {}
void R_Lightmap_uploadDelayed() {}
void R_Light_pushDynamicLights(model_t *, bsp_node_t *) {}
