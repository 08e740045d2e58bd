// Texture upload on OpenGL ES 2.0: mipmaps are generated after the upload.
#include <GLES2/gl2.h>

#include "renderer/texture.h"

// Prepares the image and stores it as level 0 of the bound texture, then derives mipmaps from that
// level when asked, sets filters and frees the conversion buffer; a failed preparation returns 1
// before any GL call.
int R_Texture_load(const void *pixels, int width, int height, byte mipmap, byte, int downsample,
                   const uint32_t *palette) {
    texture_image_t image;
    if (R_Texture_prepareImage(&image, pixels, width, height, downsample, palette)) return 1;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data);
    if (mipmap) glGenerateMipmap(GL_TEXTURE_2D);
    R_Texture_setFilters(mipmap);
    R_Texture_releaseImage(&image);
    return 0;
}
