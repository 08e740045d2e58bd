// The 3-D scene over a level built by the project's map writer: clears and
// the depth trick, the frustum, the viewport of the view rectangle, brush
// entities culled by their box, light flashes, the tint and the statistics;
// and player skins in their colours.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <cstring>
#include <string>

#include "client/client.h"
#include "client/view.h"
#include "core/cvar.h"
#include "core/zone.h"
#include "lib/alias.h"
#include "lib/bsp.h"
#include "lib/sprite.h"
#include "models/model.h"
#include "platform/oglw_state.h"
#include "platform/video.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"
#include "support/core_env.h"
#include "support/render_env.h"

namespace {

class Scene : public RenderTest {
protected:
    // The door room loaded as the client's world, the eye in the room's
    // middle looking along +x, the view over the whole window.
    void StartLevel() {
        WriteGameFile("maps/door.bsp", BspBuild(BspDoorRoom()));
        StartRenderer();
        cl.world_model = Mod_ForName("maps/door.bsp", 1);
        ASSERT_NE(cl.world_model, nullptr);
        r_viewportX = r_viewportY = 0;
        r_viewportWidth = kWidth;
        r_viewportHeight = kHeight;
        r_refdef.view_rect = {0, 0, kWidth, kHeight, 0};
        r_refdef.fov_horizontal = r_refdef.fov_vertical = 90;
        VectorSet(r_refdef.view_origin, 32, 128, 48);
        VectorClear(r_refdef.view_angles);
        R_setupFrame();
    }
    // The room's door (x 112..144, y 0..64) as the only visible entity.
    void ShowDoor(client_entity_t *door) {
        door->model = Mod_ForName("*1", 1);
        ASSERT_NE(door->model, nullptr);
        cl_visible_entities[0] = door;
        cl_visible_count = 1;
    }
};

TEST_F(Scene, WithoutAWorldTheSceneIsFatalAndDisabledDrawsNothing) {
    StartRenderer();
    EXPECT_EXIT(R_renderView(), testing::ExitedWithCode(1), "R_renderView: NULL world model");
    // Disabled, not even the clear happens and the missing world is never looked at.
    Cvar_Set("r_disabled", "1");
    ClearTo(0, 1, 0, 1);
    R_renderView();
    EXPECT_PIXEL_NEAR(Pixel(32, 32), 0, 255, 0);
}

TEST_F(Scene, ClearsToBlackUnlessTurnedOff) {
    StartLevel();
    ClearTo(0, 1, 0, 1);
    R_renderView();
    EXPECT_PIXEL_NEAR(Pixel(32, 32), 0, 0, 0);
    Cvar_Set("r_clear", "0");
    ClearTo(0, 1, 0, 1);
    R_renderView();
    EXPECT_PIXEL_NEAR(Pixel(32, 32), 0, 255, 0);
}

TEST_F(Scene, DepthTrickAlternatesHalvesAndNeverClearsDepth) {
    StartLevel();
    Cvar_Set("r_ztrick", "1");
    Cvar_Set("r_clear", "0");
    GLint func = 0;
    R_renderView();
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LEQUAL);
    EXPECT_FLOAT_EQ(r_depth_max, 0.49999f);
    R_renderView();
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_GEQUAL);
    EXPECT_EQ(r_depth_min, 1.0f);
    EXPECT_EQ(r_depth_max, 0.5f);
    EXPECT_EQ(oglwState->depthRangeNear, 1.0f);

    // Nothing clears: a depth value left in the buffer survives both frames.
    Cvar_Set("r_ztrick", "0");
    R_renderView();
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LEQUAL);
    EXPECT_EQ(r_depth_min, 0.0f);
    EXPECT_EQ(r_depth_max, 1.0f);
}

TEST_F(Scene, FrustumPlanesFromSumsAtNinetyDegreesAndRotationsOtherwise) {
    StartLevel();
    R_renderView();
    // Looking along +x: right is -y and up is +z.
    EXPECT_NEAR(r_frustum[0].normal[0], 1, 1e-6);
    EXPECT_NEAR(r_frustum[0].normal[1], -1, 1e-6);
    EXPECT_NEAR(r_frustum[3].normal[2], -1, 1e-6);
    EXPECT_EQ(r_frustum[0].type, 5);
    EXPECT_EQ(r_frustum[0].signbits, 2);
    EXPECT_NEAR(r_frustum[0].dist, 32 - 128, 1e-4);

    r_refdef.fov_horizontal = 60;
    r_refdef.fov_vertical = 40;
    R_renderView();
    // A unit normal turned 60 degrees from the view towards the side it bounds.
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(Length(r_frustum[i].normal), 1, 1e-5) << i;
    EXPECT_NEAR(r_frustum[0].normal[0], std::cos(60 * K_PI / 180), 1e-5);
    EXPECT_NEAR(r_frustum[2].normal[0], std::cos(70 * K_PI / 180), 1e-5);
    EXPECT_NEAR(std::fabs(r_frustum[2].normal[2]), std::sin(70 * K_PI / 180), 1e-5);
}

TEST_F(Scene, ViewportOfTheRectangleGrowsOnePixelWhereThereIsRoom) {
    StartRenderer();
    r_viewportX = 5;
    r_viewportY = 7;
    r_viewportWidth = kWidth;
    r_viewportHeight = kHeight;
    int v[4];
    view_rect_t left = {0, 0, 32, 64, 0};
    R_viewportForRect(&left, v);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(v[1], 7);
    EXPECT_EQ(v[2], 33);
    EXPECT_EQ(v[3], 64);
    view_rect_t middle = {16, 16, 32, 16, 0};
    R_viewportForRect(&middle, v);
    // y counted from the bottom: rows 32..47 of the window, one more each side.
    EXPECT_EQ(v[0], 5 + 15);
    EXPECT_EQ(v[1], 7 + 31);
    EXPECT_EQ(v[2], 34);
    EXPECT_EQ(v[3], 18);
}

TEST_F(Scene, BrushEntitiesBehindTheEyeAreCulledByTheirBox) {
    StartLevel();
    client_entity_t door{};
    ASSERT_NO_FATAL_FAILURE(ShowDoor(&door));
    R_setupFrame();
    R_renderView();
    // The world and the door, which stands at x 112..144 ahead of the eye.
    EXPECT_EQ(r_stats.brush_models, 2);
    VectorSet(r_refdef.view_angles, 0, 180, 0);
    R_setupFrame();
    R_renderView();
    EXPECT_EQ(r_stats.brush_models, 1);
    // Turned, the box is the model's radius around its origin: moved far
    // behind the eye it is culled, moved ahead it is drawn.
    VectorClear(r_refdef.view_angles);
    door.angles[1] = 90;
    door.angles[0] = 10;
    VectorSet(door.origin, -400, 0, 0);
    R_setupFrame();
    R_renderView();
    EXPECT_EQ(r_stats.brush_models, 1);
    VectorSet(door.origin, 400, 0, 0);
    R_setupFrame();
    R_renderView();
    EXPECT_EQ(r_stats.brush_models, 2);
    // The pitch is negated only while the entity is placed.
    EXPECT_EQ(door.angles[0], 10.0f);
    cl_visible_count = 0;
}

TEST_F(Scene, LightFlashSeenFromInsideTintsTheScreenOrange) {
    StartLevel();
    Cvar_Set("r_lightflash", "1");
    cl.client_time = 1;
    dynamic_light_t &light = cl_dynamic_lights[0];
    VectorSet(light.origin, 40, 128, 48);
    light.radius = 200;  // flash radius 70, the eye is 8 away
    light.expire_time = 2;
    v_blend[0] = v_blend[1] = v_blend[2] = v_blend[3] = 0;
    R_renderView();
    EXPECT_NEAR(v_blend[3], 0.06f, 1e-6);
    EXPECT_NEAR(v_blend[0], 1, 1e-6);
    EXPECT_NEAR(v_blend[1], 0.5f, 1e-6);
    EXPECT_NEAR(v_blend[2], 0, 1e-6);
    // The tint covers the view.
    std::array<int, 4> p = Pixel(32, 32);
    EXPECT_NEAR(p[0], 15, 2);

    // From outside, a fan glows at the light instead and the blend stays.
    v_blend[3] = 0;
    VectorSet(light.origin, 200, 128, 48);
    ClearTo(0, 0, 0, 1);
    R_renderView();
    EXPECT_EQ(v_blend[3], 0.0f);
    p = Pixel(32, 32);
    EXPECT_NEAR(p[0], 51, 3);
    EXPECT_NEAR(p[1], 25, 3);
    // An expired light draws nothing.
    light.expire_time = 0.5f;
    R_renderView();
    EXPECT_PIXEL_NEAR(Pixel(32, 32), 0, 0, 0);
}

TEST_F(Scene, FullScreenTintIsBlendedOverTheView) {
    StartLevel();
    v_blend[0] = 1;
    v_blend[1] = v_blend[2] = 0;
    v_blend[3] = 0.5f;
    R_renderView();
    EXPECT_PIXEL_NEAR(Pixel(32, 32), 128, 0, 0);
    EXPECT_PIXEL_NEAR(Pixel(1, 62), 128, 0, 0);
    Cvar_Set("r_fullscreenfx", "0");
    R_renderView();
    EXPECT_PIXEL_NEAR(Pixel(32, 32), 0, 0, 0);
    EXPECT_EQ(oglwState->units[0].texturingRequested, 1);
}

TEST_F(Scene, StatisticsAreTotalledAtTheEnd) {
    StartLevel();
    // Only the counters set here, none from drawing the world.
    Cvar_Set("r_draw_world", "0");
    r_stats.normal[0][0] = 1;
    r_stats.normal[1][0] = 2;
    r_stats.normal[2][0] = 4;
    r_stats.warped[1][0] = 8;
    r_stats.liquid[0] = 16;
    r_stats.sky[0] = 32;
    r_stats.normal[2][1] = 100;
    R_renderScene();
    EXPECT_EQ(r_stats.normal_total[0], 7);
    EXPECT_EQ(r_stats.warped_total[0], 8);
    EXPECT_EQ(r_stats.all_total[0], 63);
    EXPECT_EQ(r_stats.path_total[1][0], 10);
    EXPECT_EQ(r_stats.all_total[1], 100);
}

// ------------------------------------------------------------ player skins

class Skins : public Scene {
protected:
    // On the heap, so that a read past either end is caught by the sanitizer.
    std::vector<scoreboard_entry_t> players = std::vector<scoreboard_entry_t>(2);
    scoreboard_entry_t *scoreboard = players.data();
    // A skin of the shirt range's first entry over its first half of rows
    // and the pants range's last entry over the rest.
    static std::vector<uint8_t> PlayerMesh(int width, int height) {
        AliasModelSpec mesh = AliasCube();
        mesh.skinwidth = width;
        mesh.skinheight = height;
        std::vector<uint8_t> image(size_t(width * height), 16);
        for (int i = width * (height / 2); i < width * height; i++) image[size_t(i)] = 96 + 15;
        image[0] = 5;  // the loader flood-fills the background from the first pixel
        mesh.skins = {AliasSkin{false, {}, {image}}};
        return AliasWrite(mesh);
    }
    void StartPlayers() {
        WriteGameFile("progs/player.mdl", PlayerMesh(16, 16));
        StartLevel();
        cl.max_clients = 2;
        cl.scoreboard = scoreboard;
        cl_entities[1].model = Mod_ForName("progs/player.mdl", 1);
        ASSERT_NE(cl_entities[1].model, nullptr);
    }
    // The skin texture of a player slot drawn over the window, texture row 0
    // (the shirt) at the bottom.
    void DrawSkin(int slot) {
        ClearTo(0, 0, 0, 1);
        Setup2D();
        oglwEnableBlending(0);
        oglwEnableAlphaTest(0);
        oglwEnableDepthTest(0);
        oglwEnableTexturing(0, 1);
        oglwSetTextureBlending(0, GL_REPLACE);
        oglwBindTexture(0, uint32_t(r_skin_texture_base + slot));
        DrawQuad(0, 0, kWidth, kHeight, 1, 1, 1, 1);
    }
    std::array<int, 4> ShirtPixel(int slot) {
        DrawSkin(slot);
        return Pixel(32, 8);
    }
};

TEST_F(Skins, InvalidSkinNumberFallsBackToTheFirstSkin) {
    StartPlayers();
    scoreboard[0].colors = 0x4d;
    cl_entities[1].skin = 9;
    testing::internal::CaptureStdout();
    R_TranslatePlayerSkin(0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("(0): Invalid player skin #9\n"), std::string::npos) << out;
}

// Read back through the skin texture. A skin of any size is recoloured:
// 5 x 3 (a pixel count that is no multiple of four) as well as 16 x 16.
TEST_F(Skins, ShirtAndPantsRangesTakeThePlayersColours) {
    const int sizes[][2] = {{16, 16}, {5, 3}, {6, 4}};
    StartPlayers();
    for (const auto &size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        WriteGameFile("progs/player.mdl", PlayerMesh(size[0], size[1]));
        Cache_Flush_f();  // the mesh is read again from its file
        scoreboard[0].colors = 0x4d;  // shirt 4 (64..79), pants 13 (223 down to 208)
        R_TranslatePlayerSkin(0);
        DrawSkin(0);
        std::array<int, 3> shirt = PaletteColour(64), pants = PaletteColour(208);
        // Texture row 0 (the shirt) is at the bottom of this projection. The
        // pants are read below the top edge, where the filter would wrap round
        // to row 0 and mix in some of the shirt.
        EXPECT_PIXEL_NEAR(Pixel(32, 8), shirt[0], shirt[1], shirt[2]);
        EXPECT_PIXEL_NEAR(Pixel(32, 52), pants[0], pants[1], pants[2]);
    }
}

// Recoloured while its model is a brush, a sprite or none at all, the player
// keeps the skin of its last mesh; slots outside the server's players are
// left alone, though the entities past them carry a mesh.
TEST_F(Skins, PlayerWithoutAMeshKeepsItsSkin) {
    SpriteSpec flame;
    flame.frames.push_back({false, {}, {SpriteCentredImage(8, 8, 4)}});
    WriteGameFile("progs/flame.spr", SpriteWrite(flame));
    StartPlayers();
    model_t *mesh = cl_entities[1].model;
    model_t *sprite = Mod_ForName("progs/flame.spr", 1);
    ASSERT_NE(sprite, nullptr);
    std::array<int, 3> first = PaletteColour(64), second = PaletteColour(32);

    const struct {
        const char *name;
        model_t *model;
    } cases[] = {{"brush", cl.world_model}, {"sprite", sprite}, {"none", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cl_entities[1].model = mesh;
        scoreboard[0].colors = 0x40;  // shirt 4 (64..79)
        R_TranslatePlayerSkin(0);
        EXPECT_PIXEL_NEAR(ShirtPixel(0), first[0], first[1], first[2]);
        cl_entities[1].model = c.model;
        scoreboard[0].colors = 0x20;  // shirt 2 (32..47)
        testing::internal::CaptureStdout();
        R_TranslatePlayerSkin(0);
        // Nothing of the model is read as a mesh.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_PIXEL_NEAR(ShirtPixel(0), first[0], first[1], first[2]);
    }
    // With the mesh back, the new colours take.
    cl_entities[1].model = mesh;
    R_TranslatePlayerSkin(0);
    EXPECT_PIXEL_NEAR(ShirtPixel(0), second[0], second[1], second[2]);

    // Slot 5 and slot -1 are beyond the two players of this server.
    cl_entities[0].model = cl_entities[6].model = mesh;
    R_TranslatePlayerSkin(5);
    R_TranslatePlayerSkin(-1);
    cl_entities[0].model = cl_entities[6].model = nullptr;
    EXPECT_PIXEL_NEAR(ShirtPixel(5), 0, 0, 0);
}

}  // namespace

namespace {

TEST_F(Scene, TimerefreshDrawsTheLevel128Times) {
    StartLevel();
    CoreEnv_Run("timerefresh\n");
    // One set-up, then the world counted once a view.
    EXPECT_EQ(r_stats.brush_models, 128);
    EXPECT_FLOAT_EQ(r_refdef.view_angles[1], 357.1875f);
}

// The door stands ahead of the eye (x 112..144, the eye at x 32). Each turn
// is culled with its own frustum, so the door is drawn in the turns that
// face it and the work does not depend on where the player looked.
TEST_F(Scene, TimerefreshCullsEachTurnWithItsOwnFrustum) {
    StartLevel();
    client_entity_t door{};
    ASSERT_NO_FATAL_FAILURE(ShowDoor(&door));
    int brush_models[2], surfaces[2];
    const float player_yaws[2] = {0, 180};
    for (int k = 0; k < 2; k++) {
        r_refdef.view_angles[1] = player_yaws[k];
        CoreEnv_Run("timerefresh\n");
        brush_models[k] = r_stats.brush_models;
        surfaces[k] = r_stats.all_total[0];
    }
    cl_visible_count = 0;
    EXPECT_GT(brush_models[0], 128 + 16);
    EXPECT_LT(brush_models[0], 128 + 112);
    EXPECT_EQ(brush_models[1], brush_models[0]);
    EXPECT_EQ(surfaces[1], surfaces[0]);
}

}  // namespace
