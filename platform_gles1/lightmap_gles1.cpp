// Lightmap upload on OpenGL ES 1.1: GL builds the mipmaps during the upload,
// and the generation flag is cleared again so that later uploads of other
// textures bound here do not regenerate levels.
#include <GLES/gl.h>

#include "renderer/r_local.h"

void R_Lightmap_upload(int unit, lightmap_block_t *block, int full) {
    int kind = R_Lightmap_beginUpload(unit, block, full);
    if (kind == LIGHTMAP_UPLOAD_NONE) return;
    bool mipmap = r_lightmap_mipmap.value != 0;
    if (mipmap) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
    R_Lightmap_sendPixels(block, kind);
    if (mipmap) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
    R_Lightmap_endUpload(block);
}
