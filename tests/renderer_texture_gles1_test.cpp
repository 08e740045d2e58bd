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
