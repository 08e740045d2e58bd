// The OpenGL ES 1.1 program's lightmap upload and alias drawing: GL builds
// a block's mipmaps during its upload and the generation flag is left off;
// the perspective hint of affine mesh filtering is put back after the mesh.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <cstring>

#include "client/client.h"
#include "core/cvar.h"
#include "lib/alias.h"
#include "lib/bsp.h"
#include "platform/video.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"
#include "support/level_env.h"

namespace {

class Gles1Lightmap : public LevelRenderTest {
protected:
    // A block of one grey, uploaded once; drawn shrunk to 8 x 8 pixels so
    // only a complete mipmap chain shows it with a mipmap filter.
    lightmap_block_t *Block(uint8_t grey) {
        lightmap_block_t *block = R_Lightmap_create();
        EXPECT_NE(block, nullptr);
        for (int i = 0; i < LIGHTMAP_SIZE * LIGHTMAP_SIZE; i++) {
            memset(block->pixels + 4 * i, grey, 3);
            block->pixels[4 * i + 3] = 255;
        }
        return block;
    }
    int Shrunk(lightmap_block_t *block) {
        ClearTo(0, 0, 0, 1);
        oglwEnableTexturing(0, 1);
        oglwSetTextureBlending(0, GL_REPLACE);
        oglwBindTexture(0, uint32_t(block->texture));
        DrawQuad(0, 0, 8, 8, 0, 0, 0, 1);
        return Pixel(4, 4)[0];
    }
};

TEST_F(Gles1Lightmap, MipmappedUploadIsCompleteAndLeavesGenerationOff) {
    StartRenderer();
    r_lightmap_texture_base = 900;
    Cvar_Set("r_lightmap_mipmap", "1");
    lightmap_block_t *block = Block(200);
    R_Lightmap_upload(0, block, 1);
    GLint generate = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generate);
    EXPECT_EQ(generate, 0);
    EXPECT_NEAR(Shrunk(block), 200, 2);

    // A partial upload regenerates the levels of its own block too.
    for (int i = 0; i < LIGHTMAP_SIZE * LIGHTMAP_SIZE; i++) memset(block->pixels + 4 * i, 100, 3);
    block->modified = 1;
    block->dirty_y = 0;
    block->dirty_height = LIGHTMAP_SIZE;
    R_Lightmap_upload(0, block, 0);
    EXPECT_NEAR(Shrunk(block), 100, 2);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generate);
    EXPECT_EQ(generate, 0);
    R_Lightmap_destroy(block);
}

TEST_F(Gles1Lightmap, WithoutMipmapsTheBlockKeepsAPlainFilter) {
    StartRenderer();
    r_lightmap_texture_base = 900;
    lightmap_block_t *block = Block(150);
    R_Lightmap_upload(0, block, 1);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_NEAR(Shrunk(block), 150, 2);
    R_Lightmap_destroy(block);
}

TEST_F(Gles1Lightmap, AffineMeshFilteringPutsThePerspectiveHintBack) {
    WriteGameFile("progs/cube.mdl", AliasWrite(AliasCube()));
    LoadLevel(BspBoxRoom());
    client_entity_t e{};
    e.model = Precache("progs/cube.mdl");
    e.colour_map = vid.colorMap;
    VectorSet(e.origin, 128, 128, 48);
    View(64, 128, 48);
    Frame();
    for (const char *affine : {"0", "1"}) {
        Cvar_Set("r_meshmodel_affine_filtering", affine);
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_DONT_CARE);
        R_AliasModel_draw(cl.world_model, &e);
        GLint hint = 0;
        glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
        EXPECT_EQ(hint, affine[0] == '1' ? GL_NICEST : GL_DONT_CARE) << affine;
    }
    EXPECT_EQ(r_stats.alias_models, 2);
}

}  // namespace
