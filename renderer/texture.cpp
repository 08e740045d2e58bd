#include "renderer/texture.h"

// Placeholder: the texture table arrives with the renderer.
void R_initTextures() {}
