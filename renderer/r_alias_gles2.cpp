// Alias model drawing on OpenGL ES 2.0.
#include "renderer/r_local.h"

void R_AliasModel_draw(model_t *world, client_entity_t *entity) {
    alias_draw_t draw;
    if (!R_AliasModel_begin(world, entity, &draw)) return;
    R_AliasModel_drawMesh(&draw);
    R_AliasModel_endMesh();
    R_AliasModel_drawShadow(&draw);
}
