// The 3-D scene: clears and depth, the frustum, the projection and camera,
// the world, the entities, light flashes, particles, the view model and the
// full-screen tint.
#include "renderer/r_local.h"

// Placeholder: the scene arrives with the BSP records of the model loaders.
void R_renderView() {}
void R_renderScene() {}
