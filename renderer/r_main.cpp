#include "renderer/render.h"

// Placeholder: the renderer arrives later; the host reads the view it drew.
vec3_t r_viewOrigin;
vec3_t r_viewZ;
vec3_t r_viewRight;
vec3_t r_viewUp;
byte r_stencil_available;

void R_Init() {}
