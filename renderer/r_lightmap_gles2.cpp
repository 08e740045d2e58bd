// Lightmap upload on OpenGL ES 2.0: mipmaps are generated after the upload.
#include <GLES2/gl2.h>

#include "renderer/r_local.h"

void R_Lightmap_upload(int unit, lightmap_block_t *block, int full) {
    int kind = R_Lightmap_beginUpload(unit, block, full);
    if (kind == LIGHTMAP_UPLOAD_NONE) return;
    R_Lightmap_sendPixels(block, kind);
    if (r_lightmap_mipmap.value != 0) glGenerateMipmap(GL_TEXTURE_2D);
    R_Lightmap_endUpload(block);
}
