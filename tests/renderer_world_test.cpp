// The world drawn from a known eye and read back: textured walls under their
// lightmaps, sky, liquids and what is seen through them, in every drawing
// path; the visible set, the walk's entity list and animated textures.
#include <gtest/gtest.h>

#include <cmath>

#include "client/client.h"
#include "core/cvar.h"
#include "core/host.h"
#include "lib/bsp.h"
#include "models/model.h"
#include "platform/oglw_state.h"
#include "renderer/r_local.h"
#include "support/level_env.h"

namespace {

constexpr int WALL = Shade(RAMP_GREY, 14), FLOOR = Shade(RAMP_RED, 14), WATER = Shade(RAMP_YELLOW, 14),
              SKY = Shade(RAMP_BLUE, 14), DOOR = Shade(RAMP_ORANGE, 14);

// The box room (inside 0..256 x 0..256 x 0..128) in plain colours: white
// walls, a red floor, and with the features (the sample level's room) a
// yellow pool over y 0..128 (z 0..32) and a blue sky above z 128.
BspMapSpec LookRoom(int light = 200, bool features = false) {
    BspMapSpec m = features ? BspFeatureRoom() : BspBoxRoom();
    m.textures = {{"wall", 64, 64, WALL, true}, {"floor", 64, 64, FLOOR, true}};
    if (features) {
        m.textures.push_back({"*water", 64, 64, WATER, true});
        m.textures.push_back({"sky1", 128, 64, SKY, true});
    }
    m.light = light;
    m.inside = {{128, 192, 64}};
    return m;
}

class World : public LevelRenderTest {};

// ------------------------------------------------------------ what is seen

TEST_F(World, WallUnderFullLightShowsItsTexture) {
    LoadLevel(LookRoom());
    View(128, 192, 64);  // facing the wall x = 256
    Frame(2);
    EXPECT_PALETTE_LIT(Centre(), WALL, 1.0);
    View(128, 192, 64, 90);  // looking down
    Frame(2);
    EXPECT_PALETTE_LIT(Centre(), FLOOR, 1.0);
    EXPECT_GT(r_stats.texture_chains, 0);
    EXPECT_GT(r_stats.normal[1][0], 0) << "lightmap pass";
}

// Light 64 gives lightmap texels of 64 x 256 >> 7 = 128 out of 255.
TEST_F(World, LightmapDimsTheWallInEveryDrawingPath) {
    LoadLevel(LookRoom(64));
    struct Path {
        const char *sort, *multitexturing;
        int counter;  // r_stats path that counts the wall
    };
    const Path paths[] = {{"1", "0", 1}, {"0", "0", 0}, {"0", "1", 2}};
    for (const Path &p : paths) {
        Cvar_Set("r_texture_sort", p.sort);
        Cvar_Set("r_multitexturing", p.multitexturing);
        SCOPED_TRACE(std::string("sort ") + p.sort + ", two units " + p.multitexturing);
        View(128, 192, 64);
        Frame(2);
        EXPECT_PALETTE_LIT(Centre(), WALL, 128.0 / 255);
        EXPECT_GT(r_stats.normal[p.counter][0], 0);
    }
}

TEST_F(World, LightmapOnlyAndDisabledLightmaps) {
    LoadLevel(LookRoom(64));
    Cvar_Set("r_lightmap_only", "1");
    Frame(2);
    EXPECT_PIXEL_NEAR(Centre(), 128, 128, 128);
    Cvar_Set("r_lightmap_only", "0");
    // Disabled, the lightmaps are not drawn at all.
    Cvar_Set("r_lightmap_disabled", "1");
    Frame(2);
    EXPECT_PALETTE_LIT(Centre(), WALL, 1.0);
    EXPECT_EQ(r_stats.normal[1][0], 0);
}

TEST_F(World, SkyAboveAndLiquidBelowAndTheFloorSeenThroughIt) {
    LoadLevel(LookRoom(200, true));
    View(128, 192, 64, -90);  // up at the sky
    Frame(2);
    EXPECT_PALETTE_LIT(Centre(), SKY, 1.0);
    EXPECT_GT(r_stats.sky[0], 0);
    EXPECT_GT(r_stats.texture_chains, 0);

    View(128, 64, 64, 90);  // down into the pool
    Frame(2);
    EXPECT_PALETTE_LIT(Centre(), WATER, 1.0);
    EXPECT_GT(r_stats.liquid[0], 0);
    EXPECT_GT(r_stats.liquid[1], 0);

    View(128, 64, 16, 90);  // inside the pool, the floor wobbles
    Frame(2);
    EXPECT_PALETTE_LIT(Centre(), FLOOR, 1.0);
    EXPECT_GT(r_stats.warped[0][0], 0);
    EXPECT_GT(r_stats.warped[1][0], 0);
}

TEST_F(World, SkyAndLiquidAlsoDrawWithoutTextureSorting) {
    LoadLevel(LookRoom(200, true));
    Cvar_Set("r_texture_sort", "0");
    View(128, 192, 64, -90);
    Frame(2);
    EXPECT_PALETTE_LIT(Centre(), SKY, 1.0);
    View(128, 64, 64, 90);
    Frame(2);
    EXPECT_PALETTE_LIT(Centre(), WATER, 1.0);
    EXPECT_EQ(texturechain_list, nullptr);
    EXPECT_EQ(lightmap_pass_list, nullptr);
}

TEST_F(World, DoorSubmodelDrawsItsSurfacesLit) {
    BspMapSpec spec = BspDoorRoom();  // the door: (112, 0, 0) to (144, 64, 96)
    spec.textures = {{"wall", 64, 64, WALL, true}, {"floor", 64, 64, FLOOR, true}, {"door", 64, 64, DOOR, true}};
    spec.light = 64;
    LoadLevel(spec);
    client_entity_t e{};
    e.model = Mod_ForName("*1", 1);
    cl_visible_entities[0] = &e;
    cl_visible_count = 1;
    View(64, 32, 48);
    Frame(2);
    EXPECT_PALETTE_LIT(Centre(), DOOR, 128.0 / 255);
    EXPECT_EQ(texturechain_list, nullptr);
    // The door is no part of the world's own tree.
    cl_visible_count = 0;
    Frame();
    EXPECT_PALETTE_LIT(Centre(), WALL, 128.0 / 255);
}

// Every chain and list built during a frame is empty when it is drawn, so
// nothing of one frame leaks into the next.
TEST_F(World, ChainsAreEmptiedByTheFrameThatBuiltThem) {
    model_t *world = LoadLevel(LookRoom(64, true));
    for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f}) {
        View(128, 192, 64, -30, yaw);
        Frame();
        EXPECT_EQ(texturechain_list, nullptr);
        EXPECT_EQ(lightmap_pass_list, nullptr);
        for (int i = 0; i < world->numsurfaces; i++) {
            const bsp_surface_t &s = world->surfaces[i];
            EXPECT_FALSE(s.in_texturechain || s.texturechain || s.in_lightmapchain || s.lightmapchain) << i;
        }
        for (int i = 0; i < world->numtextures; i++) {
            if (!world->textures[i]) continue;
            EXPECT_EQ(world->textures[i]->texturechain, nullptr);
        }
    }
}

// ------------------------------------------------------- the visible set

TEST_F(World, VisibleSetIsKeptWhileTheEyeStaysInItsLeaf) {
    model_t *world = LoadLevel(BspTwoRooms());
    View(128, 128, 24);
    Frame();
    int marked = r_visframecount;
    vec3_t b = {640, 640, 24};
    bsp_leaf_t *far_leaf = Mod_PointInLeaf(b, world);
    EXPECT_NE(far_leaf->visitframe, marked) << "room B cannot be seen from room A";
    EXPECT_EQ(r_viewleaf->visitframe, marked);
    Frame();
    View(120, 120, 24);  // a step within the same leaf
    Frame();
    EXPECT_EQ(r_visframecount, marked);

    // Without visibility every leaf is in the set, recomputed every frame.
    Cvar_Set("r_novis", "1");
    Frame();
    EXPECT_EQ(r_visframecount, marked + 1);
    EXPECT_EQ(far_leaf->visitframe, r_visframecount);
    Frame();
    EXPECT_EQ(r_visframecount, marked + 2);
}

// Entities with fragments in visible leaves join the frame's list, each
// once, the first 256 of them.
class WalkEntities : public World {
protected:
    model_t fake{};
    client_entity_t entities[300] = {};
    void SetUp() override {
        World::SetUp();
        for (int i = 0; i < MAX_EFRAGS - 1; i++) cl_efrag_pool[i].next_of_entity = &cl_efrag_pool[i + 1];
        cl_efrag_pool[MAX_EFRAGS - 1].next_of_entity = nullptr;
        cl.free_efrags = cl_efrag_pool;
        fake.kind = MOD_ALIAS;
        VectorSet(fake.mins, -4, -4, -4);
        VectorSet(fake.maxs, 4, 4, 4);
    }
    void Place(int count, int kind = MOD_ALIAS) {
        fake.kind = kind;
        for (int i = 0; i < count; i++) {
            entities[i].model = &fake;
            VectorSet(entities[i].origin, 64 + (i % 16) * 8, 64 + (i / 16) * 8, 64);
            R_Efrag_add(&entities[i]);
        }
    }
};

TEST_F(WalkEntities, AtMost256AreListedAndEachOnce) {
    LoadLevel(LookRoom());
    Place(300);
    Cvar_Set("r_draw_entities", "0");
    cl_visible_count = 0;
    View(128, 128, 64, 90);
    Frame();
    EXPECT_EQ(cl_visible_count, MAX_VISIBLE_ENTITIES);
    int stamped = 0;
    for (const client_entity_t &e : entities) stamped += e.visible_frame == r_framecount;
    EXPECT_EQ(stamped, MAX_VISIBLE_ENTITIES) << "an entity that does not fit stays unstamped";
    for (int i = 0; i < cl_visible_count; i++)
        for (int j = i + 1; j < cl_visible_count; j++) ASSERT_NE(cl_visible_entities[i], cl_visible_entities[j]);
    cl_visible_count = 0;
}

TEST_F(WalkEntities, AnEntityOfUnknownKindIsFatal) {
    // Mesa's drawing threads make a plain fork unsafe once a frame was drawn.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LoadLevel(LookRoom());
    Place(1, 3);
    Cvar_Set("r_draw_entities", "0");
    View(128, 128, 64, 90);
    EXPECT_EXIT(Frame(), testing::ExitedWithCode(1), "R_Efrag_store: Bad entity type 3");
}

// ------------------------------------------------------ animated textures

// Five frames (animtotal 10) chained in order, and an alternate sequence of two.
struct Cycle {
    bsp_texture_t frames[5] = {};
    bsp_texture_t alternates[2] = {};
    Cycle() {
        for (int k = 0; k < 5; k++) {
            frames[k].animtotal = 10;
            frames[k].animmin = 2 * k;
            frames[k].animmax = 2 * k + 2;
            frames[k].animnext = &frames[(k + 1) % 5];
        }
        for (int k = 0; k < 2; k++) {
            alternates[k].animtotal = 4;
            alternates[k].animmin = 2 * k;
            alternates[k].animmax = 2 * k + 2;
            alternates[k].animnext = &alternates[(k + 1) % 2];
            alternates[k].altanims = &frames[0];
        }
        for (bsp_texture_t &f : frames) f.altanims = &alternates[0];
    }
};

TEST(AnimatedTexture, FramesFollowTheClockAndTheEntityFrame) {
    Cycle c;
    struct Case {
        double time;
        int alternate;
        const bsp_texture_t *expected;
    };
    const Case cases[] = {
        {0.0, 0, &c.frames[0]},     {0.19, 0, &c.frames[0]}, {0.2, 0, &c.frames[1]},
        {0.85, 0, &c.frames[4]},    {1.05, 0, &c.frames[0]}, {0.25, 1, &c.alternates[1]},
        {0.45, 1, &c.alternates[0]}, {12.3, 0, &c.frames[1]},
    };
    for (const Case &k : cases) {
        cl.client_time = k.time;
        EXPECT_EQ(R_BrushModel_getAnimatedTexture(k.alternate, &c.frames[2]), k.expected) << k.time;
    }
    // A texture without an alternate sequence keeps its own for frame 1.
    bsp_texture_t still{};
    EXPECT_EQ(R_BrushModel_getAnimatedTexture(1, &still), &still);
    c.frames[0].altanims = nullptr;
    for (bsp_texture_t &f : c.frames) f.altanims = nullptr;
    cl.client_time = 0.3;
    EXPECT_EQ(R_BrushModel_getAnimatedTexture(1, &c.frames[0]), &c.frames[1]);
}

TEST(AnimatedTexture, BrokenCycleIsFatal) {
    Cycle c;
    c.frames[3].animnext = nullptr;
    cl.client_time = 0.9;
    EXPECT_EXIT(R_BrushModel_getAnimatedTexture(0, &c.frames[0]), testing::ExitedWithCode(1),
                "R_BrushModel_getAnimatedTexture: broken cycle");
}

TEST(AnimatedTexture, CycleThatNeverReachesTheTimeIsFatal) {
    Cycle c;
    c.frames[1].animnext = &c.frames[0];  // frames 2-4 are never reached
    cl.client_time = 0.9;
    EXPECT_EXIT(R_BrushModel_getAnimatedTexture(0, &c.frames[0]), testing::ExitedWithCode(1),
                "R_BrushModel_getAnimatedTexture: infinite cycle");
}

TEST_F(World, AnimatedWallShowsTheFrameOfTheClock) {
    BspMapSpec spec = LookRoom();
    const int colours[3] = {46, 62, 94};
    spec.textures.push_back({"+0slide", 32, 32, uint8_t(colours[0]), true});
    spec.textures.push_back({"+1slide", 32, 32, uint8_t(colours[1]), true});
    spec.textures.push_back({"+2slide", 32, 32, uint8_t(colours[2]), true});
    BspBrush slide;
    slide.box = {{-16, 0, 0}, {0, 256, 128}};
    slide.texture = "+0slide";
    spec.brushes.push_back(slide);
    LoadLevel(spec);
    View(128, 128, 64, 0, 180);  // facing the wall x = 0
    for (int k = 0; k < 3; k++) {
        cl.client_time = 0.2 * k + 0.1;
        Frame(2);
        SCOPED_TRACE(k);
        EXPECT_PALETTE_LIT(Centre(), colours[k], 1.0);
    }
}

}  // namespace
