// The textures the mesh and sprite loaders create: every image of a model
// has a name of its own in the texture table, however long the model's name
// and however its frames are grouped, and finds its slot again on a reload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/zone.h"
#include "lib/alias.h"
#include "lib/sprite.h"
#include "models/model.h"
#include "renderer/texture.h"
#include "support/render_env.h"

namespace {

class ModelTextures : public RenderTest {
protected:
    void Start() {
        StartCore();
        // Models get textures only when the program has a client.
        cls.conn_state = CONN_DISCONNECTED;
    }
    model_t *Load(const std::string &name, const std::vector<uint8_t> &file) {
        WriteGameFile(name, file);
        testing::internal::CaptureStdout();
        model_t *m = Mod_ForName(name.c_str(), 1);
        testing::internal::GetCapturedStdout();
        return m;
    }
};

std::vector<uint8_t> Mesh(uint8_t colour) {
    AliasModelSpec m = AliasCube();
    // A transparent border keeps the flood fill off the image.
    m.skins = {AliasPlainSkin(m.skinwidth, m.skinheight, colour, 255)};
    return AliasWrite(m);
}

std::vector<uint8_t> Sprite(uint8_t colour) {
    SpriteSpec s;
    SpriteFrame f;
    f.images = {SpriteCentredImage(8, 8, colour)};
    s.frames = {f};
    return SpriteWrite(s);
}

int SkinTexture(model_t *m) { return static_cast<alias_header_t *>(Mod_Extradata(m))->skintextures[0][0]; }
int FrameTexture(model_t *m) { return static_cast<sprite_header_t *>(Mod_Extradata(m))->frames[0].single->texture_number; }

// Two models whose names agree past the 63 characters a texture name keeps
// get two textures; a model read again after its data went finds its own.
TEST_F(ModelTextures, LongModelNamesKeepTheirOwnTextures) {
    struct Case {
        const char *extension;
        std::vector<uint8_t> (*file)(uint8_t colour);
        int (*texture)(model_t *m);
    } cases[] = {{".mdl", Mesh, SkinTexture}, {".spr", Sprite, FrameTexture}};
    Start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        std::string stem = "progs/" + std::string(60, 'm');
        model_t *a = Load(stem + "_a" + c.extension, c.file(40));
        model_t *b = Load(stem + "_b" + c.extension, c.file(50));
        int ta = c.texture(a), tb = c.texture(b);
        EXPECT_NE(ta, tb);
        EXPECT_NE(strcmp(r_textures[ta].name, r_textures[tb].name), 0);
        EXPECT_NE(r_textures[ta].checksum, r_textures[tb].checksum);

        int count = r_texture_count;
        Mod_ClearAll();
        Cache_Flush_f();
        EXPECT_EQ(c.texture(Load(stem + "_a" + c.extension, c.file(40))), ta);
        EXPECT_EQ(r_texture_count, count);
    }
}

// Image j of a group at frame i is "%s_%i_%i", so it never takes the name
// of a single frame (image 1 of frame 0 was once frame 1's "%s_1").
TEST_F(ModelTextures, SpriteGroupImagesAreNamedByFrameAndImage) {
    Start();
    SpriteSpec s;
    SpriteFrame group;
    group.group = true;
    group.intervals = {0.1f, 0.2f};
    group.images = {SpriteCentredImage(4, 4, 1), SpriteCentredImage(4, 4, 2)};
    SpriteFrame single;
    single.images = {SpriteCentredImage(4, 4, 3)};
    s.frames = {group, single};
    model_t *m = Load("progs/g.spr", SpriteWrite(s));
    const sprite_header_t *h = static_cast<sprite_header_t *>(Mod_Extradata(m));
    const int numbers[3] = {h->frames[0].group->frames[0]->texture_number,
                            h->frames[0].group->frames[1]->texture_number, h->frames[1].single->texture_number};
    const char *names[3] = {"progs/g.spr_0_0", "progs/g.spr_0_1", "progs/g.spr_1"};
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(r_textures[numbers[i]].name, names[i]);
        for (int j = 0; j < i; j++) EXPECT_NE(numbers[i], numbers[j]) << i << " and " << j;
    }
}

}  // namespace
