// World and brush surfaces: leaf marking, the front-to-back walk, texture
// chains, sky and liquids.
#include "renderer/r_local.h"

// Placeholder: the world walk and surface drawing arrive with the world renderer.
void R_World_markLeaves(model_t *) {}
void R_World_drawNode(model_t *, bsp_node_t *, const vec3_t) {}
void R_Surface_drawOrChain(client_entity_t *, bsp_surface_t *) {}
void R_Surface_drawTextureChains() {}

// Placeholder: sky and liquid polygons arrive with the world renderer.
void R_Surface_subdivide(model_t *, bsp_surface_t *, float) {}
// Placeholder: the sky layers arrive with the world renderer.
void R_Sky_loadTextures(bsp_texture_t *) {}
