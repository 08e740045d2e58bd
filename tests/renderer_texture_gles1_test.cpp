// The OpenGL ES 1.1 program's texture upload: GL builds the mipmaps during
// the upload, and the generation flag is left off afterwards.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <cstring>
#include <vector>

#include "renderer/texture.h"
#include "support/gl_window.h"

namespace {

using Gles1Texture = GlWindowTest;

TEST_F(Gles1Texture, MipmappedUploadIsCompleteAndLeavesGenerationOff) {
    uint8_t red[4] = {255, 0, 0, 255};
    uint32_t texel;
    memcpy(&texel, red, 4);
    std::vector<uint32_t> image(16 * 16, texel);
    int t = R_Texture_create("", 16, 16, image.data(), 1, 0, 0, 0);
    ASSERT_GE(t, 0);
    GLint generate = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generate);
    EXPECT_EQ(generate, 0);

    // A later plain upload into the same texture does not regenerate levels
    // (they keep the red of the first upload).
    uint32_t blue = 0;
    uint8_t b[4] = {0, 0, 255, 255};
    memcpy(&blue, b, 4);
    std::vector<uint32_t> other(16 * 16, blue);
    ASSERT_EQ(R_Texture_load(other.data(), 16, 16, 0, 0, 0, nullptr), 0);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);

    ClearTo(0, 0, 0, 1);
    oglwEnableTexturing(0, 1);
    oglwSetTextureBlending(0, GL_REPLACE);
    oglwBindTexture(0, uint32_t(t));
    DrawQuad(0, 0, 2, 2, 1, 1, 1, 1);
    EXPECT_PIXEL_NEAR(Pixel(1, 1), 255, 0, 0);
}

}  // namespace

namespace {

// A slot that takes another image under its name keeps none of the old
// image's generated levels: minified through a mipmap filter, the
// unmipmapped replacement has no levels, so OpenGL ES 1.1 leaves the quad
// its own white instead of showing the old red.
TEST_F(Gles1Texture, AReplacedImageLeavesNoLevelsOfTheOldOne) {
    uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    uint32_t r, b;
    memcpy(&r, red, 4);
    memcpy(&b, blue, 4);
    std::vector<uint32_t> first(16 * 16, r), second(16 * 16, b);
    // Number 0 is GL's default texture, which GL never deletes; number 1 is not.
    for (const char *name : {"vk_wall", "vk_floor"}) {
        SCOPED_TRACE(name);
        int t = R_Texture_create(name, 16, 16, first.data(), 1, 0, 0, 0);
        ASSERT_GE(t, 0);
        R_Texture_newLevel();
        ASSERT_EQ(R_Texture_create(name, 16, 16, second.data(), 0, 0, 0, 0), t);
        EXPECT_EQ(r_textures[t].mipmapped, 0);

        ClearTo(0, 1, 0, 1);
        oglwEnableTexturing(0, 1);
        oglwSetTextureBlending(0, GL_REPLACE);
        oglwBindTexture(0, uint32_t(t));
        oglwBindTextureForced(0, uint32_t(t));
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        DrawQuad(0, 0, 16, 16, 1, 1, 1, 1);
        EXPECT_PIXEL_NEAR(Pixel(8, 8), 0, 0, 255);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        DrawQuad(0, 0, 2, 2, 1, 1, 1, 1);
        EXPECT_PIXEL_NEAR(Pixel(1, 1), 255, 255, 255);
    }
}

}  // namespace
