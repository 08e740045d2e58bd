// Alias model drawing on OpenGL ES 1.1, where "r_meshmodel_affine_filtering"
// trades perspective-correct texturing of the mesh for speed.
#include <GLES/gl.h>

#include "renderer/r_local.h"

void R_AliasModel_draw(model_t *world, client_entity_t *entity) {
    alias_draw_t draw;
    if (!R_AliasModel_begin(world, entity, &draw)) return;
    bool affine = r_meshmodel_affine_filtering.value != 0;
    if (affine) glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    R_AliasModel_drawMesh(&draw);
    R_AliasModel_endMesh();
    if (affine) glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    R_AliasModel_drawShadow(&draw);
}
