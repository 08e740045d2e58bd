// Renderer start-up, the per-frame set-up, 2-D set-up, and the two commands
// that render without presenting in between ("timerefresh", "r_envMap").
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/view.h"
#include "core/cvar.h"
#include "models/model.h"
#include "lib/bsp.h"
#include "lib/bytes.h"
#include "platform/oglw_state.h"
#include "platform/video.h"
#include "renderer/draw.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"
#include "support/core_env.h"
#include "support/level_env.h"
#include "support/render_env.h"

namespace {

using Renderer = RenderTest;

TEST_F(Renderer, InitRegistersItsVariablesInOrderWithTheirArchiveFlags) {
    StartRenderer();
    std::vector<std::string> names;
    for (cvar_t *v = cvar_list; v; v = v->next) names.push_back(v->name);
    auto at = [&](const char *name) {
        for (size_t i = 0; i < names.size(); i++)
            if (names[i] == name) return int(i);
        return -1;
    };
    // The list holds them in registration order, one way or the other.
    int step = at("r_texture_nobind") > at("r_fullscreen") ? 1 : -1;
    const char *order[] = {"r_fullscreen",      "r_texture_nobind", "r_texture_maxsize", "r_texture_downsampling",
                           "r_disabled",        "r_clear",          "r_lightmap_disabled", "r_water_subdivision",
                           "r_player_nocolors", "r_fullscreenfx",   "r_particles_min_size", "r_particles_att_c"};
    for (size_t i = 1; i < sizeof order / sizeof order[0]; i++)
        EXPECT_EQ((at(order[i]) - at(order[i - 1])) * step > 0, true) << order[i - 1] << " before " << order[i];
    EXPECT_EQ(Cvar_FindVar("r_ztrick")->archive, 1);
    EXPECT_EQ(Cvar_FindVar("r_lightmap_only")->archive, 0);
    EXPECT_EQ(Cvar_FindVar("r_texture_maxsize")->archive, 1);
    EXPECT_STREQ(Cvar_VariableString("r_sky_subdivision"), "256");
    EXPECT_STREQ(Cvar_VariableString("r_particles_att_b"), "0.0");
    EXPECT_EQ(Cvar_FindVar("r_particles_size")->archive, 1);
}

TEST_F(Renderer, SetupFrameCountsStampsTheViewAndReadsLightStyles) {
    StartRenderer();
    cl.client_time = 0.25;  // t = 2
    const char *patterns[] = {"", "a", "mmz", "abz"};
    for (int i = 0; i < 4; i++) {
        cl_light_styles[i].length = int(strlen(patterns[i]));
        memcpy(cl_light_styles[i].pattern, patterns[i], strlen(patterns[i]));
    }
    VectorSet(r_refdef.view_origin, 1, 2, 3);
    VectorSet(r_refdef.view_angles, 0, 90, 0);
    r_stats.sprites = 5;
    int before = r_framecount;
    R_setupFrame();
    EXPECT_EQ(r_framecount, before + 1);
    EXPECT_EQ(r_lightstylevalue[0], 256);
    EXPECT_EQ(r_lightstylevalue[1], 0);
    EXPECT_EQ(r_lightstylevalue[2], 550);
    EXPECT_EQ(r_lightstylevalue[3], 550);
    EXPECT_EQ(r_lightstylevalue[63], 256);
    EXPECT_EQ(r_viewOrigin[2], 3.0f);
    EXPECT_NEAR(r_viewZ[1], 1.0f, 1e-6);
    EXPECT_EQ(r_stats.sprites, 0);
    cl.client_time = 0;
    R_setupFrame();
    EXPECT_EQ(r_lightstylevalue[2], 264);
}

TEST_F(Renderer, LightmapsCannotBeSwitchedOffInAMultiplayerGame) {
    StartRenderer();
    Cvar_Set("r_lightmap_disabled", "1");
    cl.max_clients = 1;
    R_setupFrame();
    EXPECT_EQ(r_lightmap_disabled.value, 1.0f);
    cl.max_clients = 2;
    R_setupFrame();
    EXPECT_EQ(r_lightmap_disabled.value, 0.0f);
}

TEST_F(Renderer, Setup2DPutsTheOriginTopLeftWithBlendingAndAlphaTest) {
    StartRenderer();
    Begin2D();
    EXPECT_EQ(oglwState->blendingRequested, 1);
    EXPECT_EQ(oglwState->alphaTestRequested, 1);
    EXPECT_EQ(oglwState->depthTestRequested, 0);
    EXPECT_EQ(oglwState->smoothShadingRequested, 0);
    EXPECT_EQ(oglwState->units[1].texturingRequested, 0);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_FALSE);
    ClearTo(0, 0, 0, 1);
    Draw_Fill(0, 0, 4, 4, 15);
    std::array<int, 3> white = PaletteColour(15);
    EXPECT_PIXEL_NEAR(Pixel(1, kHeight - 2), white[0], white[1], white[2]);
    EXPECT_PIXEL_NEAR(Pixel(1, 1), 0, 0, 0);
}

TEST_F(Renderer, EntityTransformPlacesThenTurnsByYawPitchAndRoll) {
    StartRenderer();
    client_entity_t e{};
    VectorSet(e.origin, 10, 20, 30);
    VectorSet(e.angles, 0, 90, 0);
    oglwMatrixMode(GL_MODELVIEW);
    oglwLoadIdentity();
    R_Entity_applyTransform(&e);
    float m[16];
    oglwGetMatrix(GL_MODELVIEW, m);
    // Column-major: x maps onto y after a quarter turn of yaw; the origin is the translation.
    EXPECT_NEAR(m[1], 1.0f, 1e-6);
    EXPECT_NEAR(m[0], 0.0f, 1e-6);
    EXPECT_EQ(m[12], 10.0f);
    EXPECT_EQ(m[14], 30.0f);
}

TEST_F(Renderer, TimerefreshWithoutALevelStillTurnsAndPrintsItsTime) {
    StartRenderer();
    std::string out = CoreEnv_Run("timerefresh\n");
    EXPECT_NE(out.find(" seconds ("), std::string::npos) << out;
    EXPECT_NE(out.find(" fps)\n"), std::string::npos) << out;
    EXPECT_FLOAT_EQ(r_refdef.view_angles[1], 357.1875f);
}

// ------------------------------------------------------- environment capture

constexpr int kEnvSize = 256;

// One capture file: 256 x 256 RGBA pixels, the bottom row first.
struct EnvCapture {
    std::vector<uint8_t> bytes;
    std::array<int, 4> At(int x, int y) const {
        const uint8_t *p = &bytes[size_t(y * kEnvSize + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    int BlackPixels(int first_row, int end_row) const {
        int black = 0;
        for (int y = first_row; y < end_row; y++)
            for (int x = 0; x < kEnvSize; x++) {
                std::array<int, 4> p = At(x, y);
                black += p[0] == 0 && p[1] == 0 && p[2] == 0;
            }
        return black;
    }
};

// The compass room as the client's world on the default 320 x 240 screen,
// the eye in the room's middle, the view over the whole window.
class EnvMap : public LevelRenderTest {
protected:
    EnvMap() {
        window_width = 320;
        window_height = 240;
    }
    // A frame is drawn first, so the lightmaps are uploaded as in play.
    void StartRoom() {
        ASSERT_NE(LoadLevel(BspCompassRoom(), "maps/compass.bsp"), nullptr);
        vid.width = window_width;
        vid.height = window_height;
        R_beginRendering(&r_viewportX, &r_viewportY, &r_viewportWidth, &r_viewportHeight);
        r_refdef.view_rect = {0, 0, window_width, window_height, 0};
        VectorSet(r_refdef.view_origin, 128, 128, 128);
        Frame();
    }
    EnvCapture Capture(int i) {
        EnvCapture c{ReadFileBytes(scratch.writable() + "/env" + std::to_string(i) + ".rgb")};
        EXPECT_EQ(c.bytes.size(), size_t(kEnvSize * kEnvSize * 4)) << i;
        if (c.bytes.size() != size_t(kEnvSize * kEnvSize * 4)) c.bytes.assign(kEnvSize * kEnvSize * 4, 0);
        return c;
    }
    // Each capture shows the side it looks at, in the rows given.
    void ExpectEachSide(int row, const char *facing) {
        for (int i = 0; i < 6; i++) {
            std::array<int, 3> side = PaletteColour(BSP_COMPASS_COLOURS[i]);
            SCOPED_TRACE("env" + std::to_string(i) + " row " + std::to_string(row) + ", the player facing " + facing);
            EXPECT_PIXEL_NEAR(Capture(i).At(kEnvSize / 2, row), side[0], side[1], side[2]);
        }
    }
};

// Whichever way the player faces, each view is culled with its own frustum:
// nothing of the room is left out, and the rows past the 240 of the window
// are drawn too.
TEST_F(EnvMap, EachFileShowsItsOwnSideWholeWhereverThePlayerFaces) {
    StartRoom();
    const struct {
        float yaw;
        const char *name;
    } facings[] = {{0, "+x"}, {180, "-x"}, {90, "+y"}};
    for (const auto &f : facings) {
        r_refdef.view_angles[1] = f.yaw;
        CoreEnv_Run("r_envMap\n");
        ExpectEachSide(kEnvSize / 2, f.name);
        ExpectEachSide(kEnvSize - 8, f.name);
        for (int i = 0; i < 6; i++) EXPECT_EQ(Capture(i).BlackPixels(0, kEnvSize), 0) << "env" << i << " " << f.name;
    }
}

// The screen sets its rectangle again only when "viewsize" or "fov" change:
// the capture gives back the rectangle and the angles it found, so the next
// frame covers the whole window again.
TEST_F(EnvMap, TheNextFrameIsWholeAgain) {
    StartRoom();
    r_refdef.view_angles[1] = 30;
    CoreEnv_Run("r_envMap\n");
    EXPECT_EQ(r_envmap_active, 0);
    EXPECT_EQ(r_refdef.view_rect.x, 0);
    EXPECT_EQ(r_refdef.view_rect.y, 0);
    EXPECT_EQ(r_refdef.view_rect.width, window_width);
    EXPECT_EQ(r_refdef.view_rect.height, window_height);
    EXPECT_EQ(r_refdef.view_angles[0], 0.0f);
    EXPECT_EQ(r_refdef.view_angles[1], 30.0f);

    R_beginRendering(&r_viewportX, &r_viewportY, &r_viewportWidth, &r_viewportHeight);
    R_setupFrame();
    R_renderView();
    // Past the capture's 256 x 256 corner, on both sides of it.
    for (int x : {8, 300})
        for (int y : {16, 230}) {
            std::array<int, 4> p = Pixel(x, y);
            EXPECT_NE(p[0] + p[1] + p[2], 0) << x << ", " << y;
        }
}

// A GL with no target to spare: the test holds the only one, as large as
// the window, and the capture draws where the frame is drawn. The 16 rows
// the 240 of the surface cannot hold are zero.
TEST_F(EnvMap, WithoutATargetOfItsOwnTheRowsPastTheSurfaceAreZero) {
    StartRoom();
    uint8_t stencil = 0;
    ASSERT_EQ(oglwBeginOffscreen(window_width, window_height, &stencil), 0);
    r_refdef.view_angles[1] = 180;
    CoreEnv_Run("r_envMap\n");
    ExpectEachSide(kEnvSize / 2, "-x");
    for (int i = 0; i < 6; i++) {
        EnvCapture c = Capture(i);
        EXPECT_EQ(c.BlackPixels(0, window_height), 0) << "env" << i;
        int nonzero = 0;
        for (size_t k = size_t(window_height) * kEnvSize * 4; k < c.bytes.size(); k++) nonzero += c.bytes[k] != 0;
        EXPECT_EQ(nonzero, 0) << "env" << i;
    }
    oglwEndOffscreen();
}

// With rendering off nothing is drawn: each file holds the window as it
// stands where the 64 x 64 window reaches, and zero beyond it.
TEST_F(Renderer, EnvMapWritesSixRawViewsEvenWhenRenderingIsOff) {
    StartRenderer();
    Cvar_Set("r_disabled", "1");
    r_refdef.view_rect = {0, 0, kWidth, kHeight, 0};
    ClearTo(0.2f, 0.4f, 0.6f, 1);
    CoreEnv_Run("r_envMap\n");
    for (int i = 0; i < 6; i++) {
        std::vector<uint8_t> bytes = ReadFileBytes(scratch.writable() + "/env" + std::to_string(i) + ".rgb");
        ASSERT_EQ(bytes.size(), 262144u) << i;
        EnvCapture c{bytes};
        SCOPED_TRACE("env" + std::to_string(i));
        EXPECT_PIXEL_NEAR(c.At(kWidth / 2, kHeight / 2), 51, 102, 153);
        EXPECT_EQ(c.At(kWidth - 1, kHeight - 1)[3], 255) << "env" << i;
        for (auto xy : {std::array<int, 2>{kWidth, 0}, {0, kHeight}, {kEnvSize - 1, kEnvSize - 1}})
            EXPECT_EQ(c.At(xy[0], xy[1]), (std::array<int, 4>{0, 0, 0, 0})) << "env" << i << " at " << xy[0] << ", " << xy[1];
    }
    EXPECT_EQ(r_envmap_active, 0);
    EXPECT_EQ(r_refdef.view_rect.width, kWidth);
    EXPECT_EQ(r_refdef.view_rect.height, kHeight);
}

}  // namespace
