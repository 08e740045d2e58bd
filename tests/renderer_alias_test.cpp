// Alias models and sprites in front of the eye: the mesh in its skin and
// light, the light-level rules, poses, skins and shadows; sprites facing
// the viewer or turned by their entity, with timed frame groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "core/cvar.h"
#include "lib/alias.h"
#include "lib/bsp.h"
#include "lib/sprite.h"
#include "models/model.h"
#include "platform/oglw_state.h"
#include "platform/video.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"
#include "support/level_env.h"

namespace {

constexpr int SKIN = 14;  // near white

// A 32-unit cube around its origin whose vertices all carry normal 5
// (straight up), so one shade factor lights the whole mesh. The loader
// flood-fills a skin's background from its first pixel, so that pixel is
// the only one of its colour.
AliasModelSpec UpCube(uint8_t colour = SKIN) {
    AliasModelSpec m = AliasCube();
    AliasSkin skin = AliasPlainSkin(m.skinwidth, m.skinheight, colour, colour);
    skin.images[0][0] = 5;
    m.skins = {skin};
    for (alias_vertex_t &v : m.frames[0].poses[0].verts) v.normalindex = 5;
    return m;
}

class Meshes : public LevelRenderTest {
protected:
    client_entity_t entity{};
    // The box room at the given light with the eye at (64, 128, 48) facing
    // +x, and the mesh loaded as "progs/<name>".
    model_t *Start(int light, const AliasModelSpec &mesh, const std::string &name = "cube.mdl") {
        WriteGameFile("progs/" + name, AliasWrite(mesh));
        BspMapSpec room = BspBoxRoom();
        room.textures = {{"wall", 64, 64, 14, true}, {"floor", 64, 64, 78, true}};
        room.light = light;
        LoadLevel(room);
        model_t *m = Precache("progs/" + name);
        entity.model = m;
        entity.colour_map = vid.colorMap;
        VectorSet(entity.origin, 128, 128, 48);
        View(64, 128, 48);
        Frame(2);
        return m;
    }
    void Show(client_entity_t *e) {
        cl_visible_entities[0] = e;
        cl_visible_count = 1;
        Frame();
        cl_visible_count = 0;
    }
    // The prepared draw of an entity, with the matrix popped again.
    alias_draw_t Prepare(client_entity_t *e, bool *drawn = nullptr) {
        alias_draw_t d{};
        bool ok = R_AliasModel_begin(cl.world_model, e, &d);
        if (ok) R_AliasModel_endMesh();
        if (drawn) *drawn = ok;
        return d;
    }
};

TEST_F(Meshes, CubeIsDrawnInItsSkinTimesItsLight) {
    Start(100, UpCube());
    Show(&entity);
    // Light 100 under the cube: factor 0.5, times the upward normal's 1.71 at yaw 0.
    EXPECT_PALETTE_LIT(Centre(), SKIN, 0.5 * 1.71);
    EXPECT_EQ(r_stats.alias_models, 1);
    EXPECT_EQ(r_stats.alias_polygons, 12);
    EXPECT_EQ(oglwState->modelviewStack.top, 0) << "the matrix is popped";
}

TEST_F(Meshes, CubeBehindTheEyeIsCulled) {
    Start(100, UpCube());
    entity.origin[0] = -64;
    bool drawn = true;
    Prepare(&entity, &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(r_stats.alias_models, 0);
}

TEST_F(Meshes, ViewModelThatIsNoMeshIsNotDrawn) {
    Start(100, UpCube());
    cl.weapon_entity = entity;
    cl.weapon_entity.model = cl.world_model;  // a server may name any model
    cl.stats[STAT_HEALTH] = 100;
    Frame();
    EXPECT_EQ(r_stats.alias_models, 0);
    cl.weapon_entity.model = entity.model;
    Frame();
    EXPECT_EQ(r_stats.alias_models, 1);
}

TEST_F(Meshes, LightLevelRules) {
    Start(0, UpCube());
    struct Case {
        const char *what;
        client_entity_t *e;
        float factor;
    };
    client_entity_t &player = cl_entities[1];
    player = entity;
    cl.max_clients = 2;
    cl.weapon_entity = entity;
    const Case dark[] = {
        {"entity in the dark", &entity, 0},
        {"player at least 8", &player, 8 * 0.005f},
        {"view model at least 24", &cl.weapon_entity, 24 * 0.005f},
    };
    for (const Case &c : dark) EXPECT_FLOAT_EQ(Prepare(c.e).factor, c.factor) << c.what;

    // A dynamic light adds its radius less its distance; the sum stops at 128.
    dynamic_light_t &l = cl_dynamic_lights[0];
    VectorSet(l.origin, 128, 148, 48);
    l.radius = 100;
    l.expire_time = 5;
    EXPECT_FLOAT_EQ(Prepare(&entity).factor, 80 * 0.005f);
    l.radius = 400;
    EXPECT_FLOAT_EQ(Prepare(&entity).factor, 128 * 0.005f);
    l.expire_time = -1;
    EXPECT_FLOAT_EQ(Prepare(&entity).factor, 0);
    player = client_entity_t{};
    cl.max_clients = 0;
}

TEST_F(Meshes, FlamesIgnoreTheLight) {
    Start(0, UpCube(), "flame2.mdl");
    EXPECT_FLOAT_EQ(Prepare(&entity).factor, 1.28f);
}

TEST_F(Meshes, BrightRoomIsCappedAt128) {
    Start(200, UpCube());
    EXPECT_FLOAT_EQ(Prepare(&entity).factor, 128 * 0.005f);
}

TEST_F(Meshes, GroupFramesShowOnePoseByTheClock) {
    AliasModelSpec mesh = UpCube();
    AliasFrame group;
    group.group = true;
    for (int i = 0; i < 4; i++) {
        group.poses.push_back(mesh.frames[0].poses[0]);
        group.intervals.push_back(0.1f * float(i + 1));
    }
    AliasFrame stuck = group;
    stuck.intervals.assign(4, 0.0f);
    mesh.frames = {mesh.frames[0], group, stuck};
    Start(100, mesh);
    struct Case {
        int frame;
        double time;
        int pose;
    };
    const Case cases[] = {{1, 0.0, 1}, {1, 0.15, 2}, {1, 0.35, 4}, {1, 0.45, 1}, {1, 123.35, 1 + 1},
                          {0, 0.35, 0}, {2, 0.35, 5}, {7, 0.35, 0}, {-1, 0.0, 0}};
    for (const Case &c : cases) {
        entity.frame = c.frame;
        cl.client_time = c.time;
        EXPECT_EQ(Prepare(&entity).pose, c.pose) << "frame " << c.frame << " at " << c.time;
    }
}

TEST_F(Meshes, SkinsAnimateAndPlayersWearTheirColours) {
    AliasModelSpec mesh = UpCube();
    AliasSkin group;
    group.group = true;
    for (int i = 0; i < 4; i++) {
        group.images.push_back(std::vector<uint8_t>(16 * 16, uint8_t(20 + i)));
        group.intervals.push_back(0.1f * float(i + 1));
    }
    mesh.skins.push_back(group);
    const alias_header_t *h = static_cast<const alias_header_t *>(Mod_Extradata(Start(100, mesh)));
    auto skinOf = [&](client_entity_t *e) {
        Prepare(e);
        return int(oglwState->units[0].textureRequested);
    };
    entity.skin = 1;
    for (int k = 0; k < 4; k++) {
        cl.client_time = 0.1 * k + 0.05;
        EXPECT_EQ(skinOf(&entity), h->skintextures[1][k]) << k;
    }
    EXPECT_NE(h->skintextures[1][0], h->skintextures[1][1]);
    // Skin numbers come from the server: one beyond the model's shows skin 0.
    entity.skin = 200;
    EXPECT_EQ(skinOf(&entity), h->skintextures[0][0]);

    client_entity_t &player = cl_entities[2];
    player = entity;
    player.skin = 0;
    cl.max_clients = 4;
    static byte translation[64 * 256];
    player.colour_map = translation;
    EXPECT_EQ(skinOf(&player), r_skin_texture_base + 1);
    Cvar_Set("r_player_nocolors", "1");
    EXPECT_EQ(skinOf(&player), h->skintextures[0][0]);
    Cvar_Set("r_player_nocolors", "0");
    player.colour_map = vid.colorMap;
    EXPECT_EQ(skinOf(&player), h->skintextures[0][0]);
    player = client_entity_t{};
    cl.max_clients = 0;
}

TEST_F(Meshes, ShadowDarkensTheFloorUnlessTurnedOff) {
    Start(200, UpCube());
    View(128, 128, 120, 90);  // straight down on the cube
    // At yaw 0 the shadow falls towards -x, which is down the picture.
    Cvar_Set("r_meshmodel_shadow", "0");
    Show(&entity);
    std::array<int, 4> lit = Pixel(32, 18);
    EXPECT_PALETTE_LIT(lit, 78, 1.0);
    Cvar_Set("r_meshmodel_shadow", "1");
    Show(&entity);
    std::array<int, 4> shadowed = Pixel(32, 18);
    EXPECT_NEAR(shadowed[0], lit[0] / 2, 3);
    EXPECT_EQ(oglwState->units[0].texturingRequested, 1);
    EXPECT_EQ(oglwState->blendingRequested, 0);
}

TEST(ShadeDots, RowsOfTheYawAndTheirRange) {
    const float(*dots)[SHADEDOT_COLUMNS] = R_AliasModel_shadeDots();
    // The first ten normals at yaw 0 and at yaw 180: these follow both the
    // light and the order of the normal table that models index.
    const float row0[10] = {1.23f, 1.30f, 1.47f, 1.35f, 1.56f, 1.71f, 1.37f, 1.38f, 1.59f, 1.60f};
    const float row8[10] = {1.97f, 1.92f, 1.88f, 1.79f, 1.79f, 1.71f, 1.37f, 1.59f, 1.38f, 1.60f};
    for (int i = 0; i < 10; i++) {
        EXPECT_NEAR(dots[0][i], row0[i], 1e-4) << i;
        EXPECT_NEAR(dots[8][i], row8[i], 1e-4) << i;
    }
    for (int row = 0; row < SHADEDOT_ROWS; row++) {
        for (int i = 0; i < 162; i++) {
            EXPECT_GE(dots[row][i], 0.70f - 1e-4f);
            EXPECT_LE(dots[row][i], 1.99f + 1e-4f);
        }
        for (int i = 162; i < SHADEDOT_COLUMNS; i++) EXPECT_EQ(dots[row][i], 1.0f);
    }
}

// ---------------------------------------------------------------- sprites

constexpr int SPRITE_A = Shade(RAMP_BLUE, 14), SPRITE_B = Shade(RAMP_YELLOW, 14), SPRITE_C = Shade(RAMP_ORANGE, 14);

class Sprites : public Meshes {
protected:
    void StartSprite(const SpriteSpec &spec) {
        WriteGameFile("progs/s.spr", SpriteWrite(spec));
        Start(100, UpCube());
        entity.model = Precache("progs/s.spr");
    }
    static SpriteSpec Timed() {
        SpriteSpec s;
        SpriteFrame single;
        single.images = {SpriteCentredImage(32, 32, SPRITE_A)};
        SpriteFrame group;
        group.group = true;
        group.images = {SpriteCentredImage(32, 32, SPRITE_A), SpriteCentredImage(32, 32, SPRITE_B),
                        SpriteCentredImage(32, 32, SPRITE_C)};
        group.intervals = {0.1f, 0.2f, 0.3f};
        s.frames = {single, group};
        return s;
    }
};

TEST_F(Sprites, FacesTheViewerAndShowsItsImage) {
    StartSprite(Timed());
    entity.angles[1] = 90;  // ignored by a sprite facing the viewer
    Show(&entity);
    EXPECT_PALETTE_LIT(Centre(), SPRITE_A, 1.0);
    EXPECT_EQ(r_stats.sprites, 1);
    EXPECT_EQ(oglwState->blendingRequested, 0);
    EXPECT_EQ(oglwState->alphaTestRequested, 0);
}

TEST_F(Sprites, GroupImagesFollowTheClockAndThePhase) {
    StartSprite(Timed());
    entity.frame = 1;
    struct Case {
        double time;
        float phase;
        int colour;
    };
    const Case cases[] = {{0.05, 0, SPRITE_A}, {0.15, 0, SPRITE_B}, {0.25, 0, SPRITE_C},
                          {0.35, 0, SPRITE_A}, {0.05, 0.1f, SPRITE_B}, {30.25, 0, SPRITE_C}};
    for (const Case &c : cases) {
        cl.client_time = c.time;
        entity.anim_phase = c.phase;
        Show(&entity);
        SCOPED_TRACE(c.time);
        EXPECT_PALETTE_LIT(Centre(), c.colour, 1.0);
    }
}

TEST_F(Sprites, NoSuchFrameShowsTheFirst) {
    StartSprite(Timed());
    entity.frame = -1;
    testing::internal::CaptureStdout();
    Show(&entity);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("R_DrawSprite: no such frame -1\n"), std::string::npos) << out;
    EXPECT_PALETTE_LIT(Centre(), SPRITE_A, 1.0);
}

TEST_F(Sprites, OrientedSpriteTurnsWithItsEntity) {
    SpriteSpec spec = Timed();
    spec.type = SPRITE_ORIENTED;
    StartSprite(spec);
    Show(&entity);
    EXPECT_PALETTE_LIT(Centre(), SPRITE_A, 1.0);
    entity.angles[1] = 90;  // now edge-on to the eye: the wall behind shows
    Show(&entity);
    EXPECT_PALETTE_LIT(Centre(), 14, 200.0 / 255);  // light 100: texels of 200
}

}  // namespace
