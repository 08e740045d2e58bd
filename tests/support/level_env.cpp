/*
 * Loads built maps into the client's model table and draws them with the renderer's own frame
 * calls. LoadLevel comes first, as it starts the renderer and resets the precache slots; then
 * Precache adds models, View places the eye and Frame draws. All of them work on global client and
 * view state, so a second level takes the place of the first.
 */
#include "support/level_env.h"

#include <GLES2/gl2.h>

#include "client/client.h"
#include "client/view.h"
#include "models/model.h"
#include "renderer/r_local.h"

model_t *LevelRenderTest::LoadLevel(const BspMapSpec &spec, const std::string &name) {
    WriteGameFile(name, BspBuild(spec));
    if (!renderer_started) {
        StartRenderer();
        renderer_started = true;
    }
    // Models get textures only when the program has a client.
    cls.conn_state = CONN_DISCONNECTED;
    model_t *world = Mod_ForName(name.c_str(), 1);
    cl.world_model = world;
    for (model_t *&m : cl.precached_models) m = nullptr;
    cl.precached_models[1] = world;
    R_beginNewMap();
    // The eye starts at the first inside point of the map, or at 0, 0, 0 when it lists none.
    View(spec.inside.empty() ? 0 : spec.inside[0][0], spec.inside.empty() ? 0 : spec.inside[0][1],
         spec.inside.empty() ? 0 : spec.inside[0][2]);
    return world;
}

model_t *LevelRenderTest::Precache(const std::string &name) {
    model_t *m = Mod_ForName(name.c_str(), 1);
    // Slot 0 is passed over; right after LoadLevel the first extra model lands in slot 2.
    int i = 1;
    while (cl.precached_models[i]) i++;
    cl.precached_models[i] = m;
    return m;
}

void LevelRenderTest::View(float x, float y, float z, float pitch, float yaw, float roll) {
    r_viewportX = r_viewportY = 0;
    r_viewportWidth = window_width;
    r_viewportHeight = window_height;
    r_refdef.view_rect = {0, 0, window_width, window_height, 0};
    r_refdef.fov_horizontal = r_refdef.fov_vertical = 90;
    VectorSet(r_refdef.view_origin, x, y, z);
    VectorSet(r_refdef.view_angles, pitch, yaw, roll);
}

void LevelRenderTest::Frame(int count) {
    for (int i = 0; i < count; i++) {
        R_setupFrame();
        R_renderView();
    }
}

void LevelRenderTest::ShowTexture(int texture, bool blend) {
    ClearTo(0, 1, 0, 1);
    Setup2D();
    oglwEnableDepthTest(0);
    oglwEnableAlphaTest(0);
    oglwEnableBlending(blend);
    oglwSetBlendingFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    oglwEnableTexturing(0, 1);
    // Replace mode takes the texel unchanged, whatever the colour of the quad.
    oglwSetTextureBlending(0, GL_REPLACE);
    oglwBindTexture(0, uint32_t(texture));
    DrawQuad(0, 0, kWidth, kHeight, 1, 1, 1, 1);
}
