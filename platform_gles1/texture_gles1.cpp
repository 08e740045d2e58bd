// Texture upload on OpenGL ES 1.1: GL builds the mipmaps during the upload,
// and the generation flag is cleared again so that later partial uploads of
// other textures bound here do not regenerate levels.
#include <GLES/gl.h>

#include "renderer/texture.h"

int R_Texture_load(const void *pixels, int width, int height, byte mipmap, byte, int downsample,
                   const uint32_t *palette) {
    texture_image_t image;
    if (R_Texture_prepareImage(&image, pixels, width, height, downsample, palette)) return 1;
    if (mipmap) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data);
    if (mipmap) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
    R_Texture_setFilters(mipmap);
    R_Texture_releaseImage(&image);
    return 0;
}
