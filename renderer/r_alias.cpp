// Alias (mesh) model drawing.
#include "renderer/r_local.h"

// Placeholder: mesh drawing arrives with the model renderer (whose GL calls
// differ between the two programs).
void R_AliasModel_draw(model_t *, client_entity_t *) {}
