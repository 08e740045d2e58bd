// Player skins in their colours, the environment capture and timerefresh.
#include <GLES2/gl2.h>

#include <cstdlib>

#include "client/view.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/sys.h"
#include "platform/video.h"
#include "renderer/r_local.h"

// Placeholder: skins are translated once the alias model records are here.
void R_TranslatePlayerSkin(int) {}

constexpr int ENVMAP_SIZE = 256;
constexpr int ENVMAP_BYTES = ENVMAP_SIZE * ENVMAP_SIZE * 4;

void R_EnvMap_f() {
    byte *buffer = static_cast<byte *>(malloc(ENVMAP_BYTES));
    if (!buffer) {
        Con_Printf("r_envMap: not enough memory\n");
        return;
    }
    static const struct {
        const char *name;
        float pitch, yaw;
    } views[6] = {{"env0.rgb", 0, 0},   {"env1.rgb", 0, 90},   {"env2.rgb", 0, 180},
                  {"env3.rgb", 0, 270}, {"env4.rgb", -90, 0}, {"env5.rgb", 90, 0}};
    r_envmap_active = 1;
    R_setupFrame();
    r_refdef.view_rect.x = r_refdef.view_rect.y = 0;
    r_refdef.view_rect.width = r_refdef.view_rect.height = ENVMAP_SIZE;
    VectorClear(r_refdef.view_angles);
    for (const auto &view : views) {
        r_refdef.view_angles[0] = view.pitch;
        r_refdef.view_angles[1] = view.yaw;
        R_beginRendering(&r_viewportX, &r_viewportY, &r_viewportWidth, &r_viewportHeight);
        if (r_disabled.value == 0) R_renderScene();
        glReadPixels(0, 0, ENVMAP_SIZE, ENVMAP_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
        COM_WriteFile(view.name, buffer, ENVMAP_BYTES);
    }
    r_envmap_active = 0;
    free(buffer);
    R_endRendering();
}

void R_TimeRefresh_f() {
    glFinish();
    R_setupFrame();
    double start = Sys_FloatTime();
    for (int i = 0; i < 128; i++) {
        r_refdef.view_angles[1] = float(i) * 2.8125f;
        if (r_disabled.value == 0) R_renderScene();
    }
    glFinish();
    float t = float(Sys_FloatTime() - start);
    Con_Printf("%f seconds (%f fps)\n", double(t), double(128 / t));
    R_endRendering();
}
