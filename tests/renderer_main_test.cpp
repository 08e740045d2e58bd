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
#include "lib/bytes.h"
#include "platform/oglw_state.h"
#include "platform/video.h"
#include "renderer/draw.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"
#include "support/core_env.h"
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

TEST_F(Renderer, EnvMapWritesSixRawViewsEvenWhenRenderingIsOff) {
    StartRenderer();
    Cvar_Set("r_disabled", "1");
    CoreEnv_Run("r_envMap\n");
    for (int i = 0; i < 6; i++) {
        std::vector<uint8_t> bytes = ReadFileBytes(scratch.writable() + "/env" + std::to_string(i) + ".rgb");
        EXPECT_EQ(bytes.size(), 262144u) << i;
    }
    EXPECT_EQ(r_envmap_active, 0);
    EXPECT_EQ(r_refdef.view_rect.width, 256);
    EXPECT_EQ(r_refdef.view_angles[0], 90.0f);
}

}  // namespace
