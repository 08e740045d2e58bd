// Sprite drawing.
#include "renderer/r_local.h"

// Placeholder: sprite drawing arrives with the model renderer.
void R_DrawSprite(client_entity_t *) {}
