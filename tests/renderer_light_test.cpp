// Lightmaps: packing into blocks, the polygons and T-junction pass of a new
// level, styles and dynamic lights brightening and dimming a wall, dirty
// rectangles and uploads, and the light sampled under a point.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/cvar.h"
#include "lib/bsp.h"
#include "models/model.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"
#include "support/level_env.h"

namespace {

// ------------------------------------------------- a brush model in memory

// One surface per requested lightmap size, each a polygon in the z = 0
// plane with its texture projection along x and y; nothing else.
struct FakeBrush {
    model_t model{};
    bsp_leaf_t leaf{};
    bsp_texture_t texture{};
    bsp_texinfo_t texinfo{};
    bsp_plane_t plane{};
    std::vector<bsp_surface_t> surfaces;
    std::vector<std::array<float, 3>> vertices;
    std::vector<bsp_edge_t> edges;
    std::vector<int> surfaceedges;
    std::vector<bsp_texture_t *> textures;

    FakeBrush() {
        strcpy(model.name, "maps/fake.bsp");
        model.kind = MOD_BRUSH;
        model.leaves = &leaf;
        texture.width = texture.height = 64;
        texinfo.vecs[0][0] = 1;
        texinfo.vecs[1][1] = 1;
        texinfo.texture = &texture;
        plane.normal[2] = 1;
        edges.push_back({{0, 0}});  // edge 0 is never used by a face
    }
    // A face with the given corners (in edge order) and a lightmap of
    // smax x tmax texels.
    void Face(const std::vector<std::array<float, 3>> &corners, int smax = 2, int tmax = 2, int flags = 0) {
        bsp_surface_t s{};
        s.firstedge = int(surfaceedges.size());
        s.numedges = int(corners.size());
        for (size_t i = 0; i < corners.size(); i++) {
            vertices.push_back(corners[i]);
            int v = int(vertices.size()) - 1;
            int next = int(vertices.size() - 1 + (i + 1 < corners.size() ? 1 : -(int(corners.size()) - 1)));
            edges.push_back({{uint16_t(v), uint16_t(next)}});
            surfaceedges.push_back(int(edges.size()) - 1);
        }
        s.extents[0] = int16_t((smax - 1) * 16);
        s.extents[1] = int16_t((tmax - 1) * 16);
        s.texinfo = &texinfo;
        s.plane = &plane;
        s.flags = flags;
        s.styles[0] = 0;
        for (int k = 1; k < 4; k++) s.styles[k] = 255;
        surfaces.push_back(s);
    }
    void Lightmap(int smax, int tmax) { Face({{{0, 0, 0}}, {{16, 0, 0}}, {{0, 16, 0}}}, smax, tmax); }
    // Points the model at the arrays; call after the last face.
    model_t *Finish() {
        model.surfaces = surfaces.data();
        model.numsurfaces = int(surfaces.size());
        model.vertices = reinterpret_cast<vec3_t *>(vertices.data());
        model.numvertices = int(vertices.size());
        model.edges = edges.data();
        model.numedges = int(edges.size());
        model.surfaceedges = surfaceedges.data();
        model.numsurfaceedges = int(surfaceedges.size());
        model.textures = textures.data();
        model.numtextures = int(textures.size());
        return &model;
    }
};

class Lightmaps : public LevelRenderTest {
protected:
    // The renderer up and its variables registered.
    void Start() {
        if (renderer_started) return;
        StartRenderer();
        renderer_started = true;
    }
    // Prepares a level whose only model is the fake.
    void Prepare(FakeBrush *fake) {
        Start();
        cl.world_model = fake->Finish();
        for (model_t *&m : cl.precached_models) m = nullptr;
        cl.precached_models[1] = cl.world_model;
        R_beginNewMap();
    }
    int Blocks() {
        int n = 0;
        for (lightmap_block_t *b = lightmap_blocks; b; b = b->next) n++;
        return n;
    }
};

// --------------------------------------------------------------- packing

TEST_F(Lightmaps, FirstFitFromTheTopLeft) {
    FakeBrush fake;
    fake.Lightmap(5, 4);
    fake.Lightmap(3, 3);
    fake.Lightmap(5, 2);
    Prepare(&fake);
    const bsp_surface_t *s = fake.model.surfaces;
    ASSERT_NE(s[0].lightmap_block, nullptr);
    lightmap_block_t *block = s[0].lightmap_block;
    EXPECT_EQ(block->texture, r_lightmap_texture_base);
    EXPECT_EQ(s[0].light_s, 0);
    EXPECT_EQ(s[0].light_t, 0);
    for (int x = 0; x < 5; x++) EXPECT_EQ(block->allocated[x], 4) << x;
    EXPECT_EQ(s[1].lightmap_block, block);
    EXPECT_EQ(s[1].light_s, 5);
    EXPECT_EQ(s[1].light_t, 0);
    // The lowest place wins: right of the 3 x 3 at the top, not under the first.
    EXPECT_EQ(s[2].light_s, 8);
    EXPECT_EQ(s[2].light_t, 0);
    EXPECT_EQ(lightmap_block_count, 1);
}

TEST_F(Lightmaps, SixtyFourBlocksAtMostThenSurfacesGoUnlit) {
    FakeBrush fake;
    for (int i = 0; i < 65; i++) fake.Lightmap(127, 128);  // one block each
    fake.Lightmap(128, 2);  // never fits the packer's columns: no block, no message
    testing::internal::CaptureStdout();
    Prepare(&fake);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lightmap_block_count, MAX_LIGHTMAP_BLOCKS);
    EXPECT_EQ(Blocks(), MAX_LIGHTMAP_BLOCKS);
    EXPECT_EQ(fake.model.surfaces[64].lightmap_block, nullptr);
    EXPECT_EQ(fake.model.surfaces[65].lightmap_block, nullptr);
    EXPECT_NE(fake.model.surfaces[64].polys, nullptr) << "an unlit surface is still drawn";
    size_t first = out.find("Cannot allocate a lightmap block\n");
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("Cannot allocate a lightmap block\n", first + 1), std::string::npos) << out;
    // The newest block is first in the list and has the last number.
    EXPECT_EQ(lightmap_blocks->texture, r_lightmap_texture_base + 63);
}

TEST_F(Lightmaps, NextLevelReusesTheSameTextureNumbers) {
    Start();
    FakeBrush a;
    a.Lightmap(100, 100);
    a.Lightmap(100, 100);
    int before = r_texture_count;
    Prepare(&a);
    int base = r_lightmap_texture_base;
    EXPECT_EQ(base, before);
    EXPECT_EQ(r_texture_count, before + LIGHTMAP_TEXTURE_COUNT);
    EXPECT_EQ(lightmap_block_count, 2);

    FakeBrush b;
    b.Lightmap(4, 4);
    Prepare(&b);
    EXPECT_EQ(r_lightmap_texture_base, base);
    EXPECT_EQ(r_texture_count, before + LIGHTMAP_TEXTURE_COUNT);
    EXPECT_EQ(lightmap_block_count, 1);
    EXPECT_EQ(Blocks(), 1);
    EXPECT_EQ(lightmap_blocks->texture, base);
}

// ------------------------------------------------------ polygons of a level

TEST_F(Lightmaps, PolygonCarriesTextureAndLightmapCoordinates) {
    FakeBrush fake;
    fake.Lightmap(5, 4);
    fake.Face({{{0, 0, 0}}, {{32, 0, 0}}, {{32, 32, 0}}}, 3, 3);
    fake.texinfo.vecs[0][3] = 8;  // s offset
    Prepare(&fake);
    const bsp_surface_t &s = fake.model.surfaces[1];
    ASSERT_NE(s.polys, nullptr);
    EXPECT_EQ(s.polys->flags, s.flags);
    const float *v = s.polys->verts[1];  // (32, 0, 0): s = 40, t = 0
    EXPECT_FLOAT_EQ(v[3], 40.0f / 64);
    EXPECT_FLOAT_EQ(v[4], 0);
    EXPECT_FLOAT_EQ(v[5], (40.0f + 5 * 16 + 8) / 2048);
    EXPECT_FLOAT_EQ(v[6], 8.0f / 2048);
}

TEST_F(Lightmaps, VertexBetweenItsNeighboursIsDroppedUnlessKept) {
    const std::vector<std::array<float, 3>> corners = {{{0, 0, 0}}, {{32, 0, 0}}, {{32, 16, 0}}, {{32, 32, 0}}};
    struct Case {
        const char *keep;
        int flags;
        int expected;
    };
    const Case cases[] = {{"0", 0, 3}, {"1", 0, 4}, {"0", SURF_UNDERLIQUID, 4}};
    Start();
    for (const Case &c : cases) {
        Cvar_Set("r_tjunctions_keep", c.keep);
        FakeBrush fake;
        fake.Face(corners, 3, 3, c.flags);
        Prepare(&fake);
        const surface_poly_t *p = fake.model.surfaces[0].polys;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->numverts, c.expected) << c.keep << " " << c.flags;
        if (c.expected == 3) {
            EXPECT_EQ(p->verts[2][1], 32.0f) << "the later vertices move down";
        }
    }
}

TEST_F(Lightmaps, SkyIsTheLastTextureNamedSky) {
    FakeBrush fake;
    bsp_texture_t t[3] = {};
    strcpy(t[0].name, "sky1");
    strcpy(t[1].name, "wall");
    strcpy(t[2].name, "skyb");
    bsp_surface_t left_over{};  // a chain left by an aborted frame
    t[1].texturechain = &left_over;
    t[2].texturechain_next = &t[0];
    fake.textures = {&t[0], nullptr, &t[1], &t[2]};
    fake.Lightmap(2, 2);
    Prepare(&fake);
    EXPECT_EQ(r_sky_texture, &t[2]);
    EXPECT_EQ(t[1].texturechain, nullptr);
    EXPECT_EQ(t[2].texturechain_next, nullptr);
    FakeBrush none;
    Prepare(&none);
    EXPECT_EQ(r_sky_texture, nullptr);
}

// ---------------------------------------------------- dirty rectangles

TEST_F(Lightmaps, RebuildsGrowTheDirtyRectangleAndUploadsCleanIt) {
    Start();
    Cvar_Set("r_lightmap_upload_delayed", "0");
    FakeBrush fake;
    fake.Lightmap(5, 4);
    fake.Lightmap(3, 3);
    Prepare(&fake);
    lightmap_block_t *block = lightmap_blocks;
    EXPECT_EQ(block->dirty_x, 128);
    EXPECT_EQ(block->dirty_width, 0);
    EXPECT_EQ(block->modified, 0);

    // Without samples the cached style never matches, so both are stale.
    R_Lightmap_updateSurface(&fake.model.surfaces[1]);
    EXPECT_EQ(block->modified, 1);
    EXPECT_EQ(block->dirty_x, 5);
    EXPECT_EQ(block->dirty_y, 0);
    EXPECT_EQ(block->dirty_width, 3);
    EXPECT_EQ(block->dirty_height, 3);
    EXPECT_EQ(lightmap_delayed_list, nullptr) << "no delayed list while uploads are immediate";
    R_Lightmap_updateSurface(&fake.model.surfaces[0]);
    EXPECT_EQ(block->dirty_x, 0);
    EXPECT_EQ(block->dirty_width, 8);
    EXPECT_EQ(block->dirty_height, 4);
    R_Lightmap_bind(0, block);
    EXPECT_EQ(block->modified, 0);
    EXPECT_EQ(block->dirty_x, 128);
    EXPECT_EQ(block->dirty_y, 128);
    EXPECT_EQ(block->dirty_height, 0);
}

// Rows outside the dirty rectangle are not sent unless every upload is full.
TEST_F(Lightmaps, OnlyDirtyRowsAreUploadedUnlessFullUploadsAreAsked) {
    FakeBrush fake;
    fake.Lightmap(5, 4);
    Prepare(&fake);
    lightmap_block_t *block = lightmap_blocks;
    auto lowerRowsShow = [&]() {
        // Texel rows 96..127 are never allocated: paint them white behind GL's back.
        memset(block->pixels + 96 * LIGHTMAP_STRIDE, 255, 32 * LIGHTMAP_STRIDE);
        R_Lightmap_updateSurface(&fake.model.surfaces[0]);
        R_Lightmap_upload(0, block, 0);
        ShowTexture(block->texture, false);
        return Pixel(32, 60)[0] > 200;  // texel row about 120
    };
    EXPECT_FALSE(lowerRowsShow());
    Cvar_Set("r_lightmap_upload_full", "1");
    EXPECT_TRUE(lowerRowsShow());
}

// ---------------------------------------------- styles and dynamic lights

// The box room at light 64, seen facing the wall x = 256.
class LitWall : public Lightmaps {
protected:
    model_t *world = nullptr;
    void SetUp() override {
        Lightmaps::SetUp();
        BspMapSpec spec = BspBoxRoom();
        spec.textures = {{"wall", 64, 64, 14, true}, {"floor", 64, 64, 78, true}};
        spec.light = 64;
        world = LoadLevel(spec);
        View(128, 192, 64);
        Frame(2);
    }
    dynamic_light_t *Light(float x, float radius, float min_light = 0) {
        dynamic_light_t *l = &cl_dynamic_lights[3];
        VectorSet(l->origin, x, 192, 64);
        l->radius = radius;
        l->min_light = min_light;
        l->expire_time = float(cl.client_time + 10);
        return l;
    }
    int Brightness() { return Centre()[0]; }
};

TEST_F(LitWall, DynamicLightShowsOneFrameLaterAndLeavesTheSameWay) {
    const int dark = Brightness();
    EXPECT_NEAR(dark, 120, 2);
    dynamic_light_t *l = Light(240, 200);
    Frame();
    EXPECT_EQ(Brightness(), dark) << "the rebuilt block waits for the next frame's upload";
    Frame();
    EXPECT_NEAR(Brightness(), 239, 2);
    // The surface was lit at its last build, so it is rebuilt without the light.
    l->expire_time = float(cl.client_time - 1);
    Frame(2);
    EXPECT_EQ(Brightness(), dark);
}

TEST_F(LitWall, ImmediateUploadShowsTheLightAtOnce) {
    Cvar_Set("r_lightmap_upload_delayed", "0");
    const int dark = Brightness();
    Light(240, 200);
    Frame();
    EXPECT_NEAR(Brightness(), 239, 2);
    cl_dynamic_lights[3].radius = 0;
    Frame();
    EXPECT_EQ(Brightness(), dark);
}

TEST_F(LitWall, LightTooFarFromThePlaneForItsMinimumAddsNothing) {
    const int dark = Brightness();
    Light(240, 20, 8);  // 16 from the wall: 4 left, below the minimum of 8
    Frame(2);
    EXPECT_EQ(Brightness(), dark);
    Light(240, 40, 8);
    Frame(2);
    EXPECT_GT(Brightness(), dark);
}

TEST_F(LitWall, LightBehindAWallReachesItOnlyWithBackFaceLighting) {
    const int dark = Brightness();
    Cvar_Set("r_lightmap_backface_lighting", "0");
    Light(272, 200);  // in the rock behind the wall
    Frame(2);
    EXPECT_EQ(Brightness(), dark);
    Cvar_Set("r_lightmap_backface_lighting", "1");
    Frame(2);
    EXPECT_NEAR(Brightness(), 239, 2);
}

TEST_F(LitWall, UnchangedStyleLeavesBlocksAloneAndAChangeRebuildsThem) {
    const int dark = Brightness();
    cl_light_styles[0].length = 1;
    strcpy(cl_light_styles[0].pattern, "m");  // 264: a rebuild from the default 256
    Frame();
    bool any_modified = false;
    for (lightmap_block_t *b = lightmap_blocks; b; b = b->next) any_modified |= b->modified != 0;
    EXPECT_TRUE(any_modified);
    Frame(2);
    for (lightmap_block_t *b = lightmap_blocks; b; b = b->next) {
        EXPECT_EQ(b->modified, 0);
        EXPECT_EQ(b->dirty_height, 0);
    }
    EXPECT_EQ(lightmap_delayed_list, nullptr);
    EXPECT_NEAR(Brightness(), 239 * 132 / 255, 2);

    strcpy(cl_light_styles[0].pattern, "a");
    Frame(2);
    EXPECT_EQ(Brightness(), 0);
    // A pattern letter below "a" from a server gives a negative level: black, not garbage.
    strcpy(cl_light_styles[0].pattern, "A");
    Frame(2);
    EXPECT_EQ(Brightness(), 0);
    cl_light_styles[0].length = 0;
    Frame(2);
    EXPECT_EQ(Brightness(), dark);
}

TEST_F(LitWall, SwitchingDelayedUploadsNeverLinksABlockTwice) {
    dynamic_light_t *l = Light(240, 200);
    for (int i = 0; i < 6; i++) {
        Cvar_Set("r_lightmap_upload_delayed", i % 2 ? "0" : "1");
        l->origin[1] = float(150 + 10 * i);
        Frame();
        int linked = 0;
        for (lightmap_block_t *b = lightmap_delayed_list; b && linked <= MAX_LIGHTMAP_BLOCKS; b = b->delayed_next)
            linked++;
        EXPECT_LE(linked, lightmap_block_count) << i;
    }
    Cvar_Set("r_lightmap_upload_delayed", "1");
    l->radius = 0;
    Frame(3);
    EXPECT_NEAR(Brightness(), 120, 2);
}

TEST_F(LitWall, DisabledLightmapsTurnWhiteWhenRebuilt) {
    Cvar_Set("r_lightmap_disabled", "1");
    Cvar_Set("r_texture_sort", "0");  // draw surfaces at once, lightmaps included
    Light(240, 30);  // forces a rebuild of the wall
    Frame(2);
    EXPECT_NEAR(Brightness(), 239, 2);
    // In a game of several players lightmaps cannot be switched off.
    cl.max_clients = 4;
    Frame();
    EXPECT_EQ(r_lightmap_disabled.value, 0);
    cl.max_clients = 0;
}

// The blocks of a level are deleted and made again under the same numbers;
// the new pixels must reach the new textures, not whatever GL has bound
// since, even when the level brings no texture of its own to upload (as
// when every model is found loaded).
TEST_F(LitWall, NextLevelDrawsItsOwnLightmaps) {
    EXPECT_NEAR(Brightness(), 120, 2);
    ShowTexture(0, false);
    std::array<int, 4> charset = Pixel(1, 1);
    for (int i = 0; i < 2; i++) {
        R_beginNewMap();
        Frame(2);
        EXPECT_NEAR(Brightness(), 120, 2) << i;
    }
    ShowTexture(0, false);
    EXPECT_EQ(Pixel(1, 1), charset) << "the character set is untouched";
}

// ---------------------------------------------------------------- sampling

TEST_F(LitWall, LightUnderAPointIsTheFloorsSample) {
    for (int &v : r_lightstylevalue) v = 256;
    vec3_t hit, start = {128, 128, 64}, end = {128, 128, 64 - 2048};
    EXPECT_EQ(R_Light_sampleRecursive(hit, world->nodes, start, end, world), 64);
    EXPECT_NEAR(hit[2], 0, 1e-3);
    r_lightstylevalue[0] = 512;
    EXPECT_EQ(R_Light_sampleRecursive(hit, world->nodes, start, end, world), 128);
    // Below the level nothing is met.
    vec3_t under = {128, 128, -100}, deep = {128, 128, -2148};
    EXPECT_EQ(R_Light_sampleRecursive(hit, world->nodes, under, deep, world), -1);
}

TEST_F(Lightmaps, FloorWithoutSamplesGivesZeroButStillAFloorPoint) {
    BspMapSpec spec = BspBoxRoom();
    spec.light = -1;
    model_t *world = LoadLevel(spec);
    vec3_t hit = {0, 0, 99}, start = {128, 128, 64}, end = {128, 128, 64 - 2048};
    EXPECT_EQ(R_Light_sampleRecursive(hit, world->nodes, start, end, world), 0);
    EXPECT_NEAR(hit[2], 0, 1e-3);
}

}  // namespace
