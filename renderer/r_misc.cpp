// Player skins in their colours, the environment capture and timerefresh.
#include <GLES2/gl2.h>

#include <cstdlib>

#include "client/client.h"
#include "client/view.h"
#include "core/console.h"
#include "core/filesys.h"
#include "core/sys.h"
#include "models/model.h"
#include "platform/oglw.h"
#include "platform/video.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"

// A palette row from 128 up runs from bright to dark, so it is reversed.
static void translateRange(byte *translate, int first, int colour) {
    for (int i = 0; i < 16; i++) translate[first + i] = byte(colour < 128 ? colour + i : colour + 15 - i);
}

void R_TranslatePlayerSkin(int player) {
    if (!oglwIsCreated() || player < 0 || player >= cl.max_clients || !cl.scoreboard) return;
    int colors = cl.scoreboard[player].colors;
    byte translate[256];
    for (int i = 0; i < 256; i++) translate[i] = byte(i);
    translateRange(translate, 16, colors & 0xF0);
    translateRange(translate, 96, (colors & 15) << 4);

    const client_entity_t *e = &cl_entities[player + 1];
    if (!e->model || e->model->kind != MOD_ALIAS) return;
    const alias_header_t *header = static_cast<const alias_header_t *>(Mod_Extradata(e->model));
    int skin = e->skin;
    if (skin < 0 || skin >= header->numskins) {
        Con_Printf("(%d): Invalid player skin #%d\n", player, skin);
        skin = 0;
    }
    if ((header->skinwidth * header->skinheight) & 3) Sys_Error("R_TranslateSkin: s&3");

    uint32_t palette[256];
    for (int i = 0; i < 256; i++) palette[i] = d_8to24table[translate[i]];
    oglwSetCurrentTextureUnitForced(0);
    oglwBindTextureForced(0, uint32_t(r_skin_texture_base + player));
    const byte *pixels = reinterpret_cast<const byte *>(header) + header->skinpixeloffsets[skin];
    R_Texture_load(pixels, header->skinwidth, header->skinheight, 1, 0, int(r_player_downsampling.value), palette);
}

// The commands can be typed before any level is loaded, when there is no
// scene to draw: they then time or capture whatever the framebuffer holds.
static bool sceneToDraw() { return r_disabled.value == 0 && cl.world_model; }

constexpr int ENVMAP_SIZE = 256;
constexpr int ENVMAP_BYTES = ENVMAP_SIZE * ENVMAP_SIZE * 4;

void R_EnvMap_f() {
    if (!oglwIsCreated()) return;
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
        if (sceneToDraw()) R_renderScene();
        glReadPixels(0, 0, ENVMAP_SIZE, ENVMAP_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
        COM_WriteFile(view.name, buffer, ENVMAP_BYTES);
    }
    r_envmap_active = 0;
    free(buffer);
    R_endRendering();
}

void R_TimeRefresh_f() {
    if (!oglwIsCreated()) return;
    glFinish();
    R_setupFrame();
    double start = Sys_FloatTime();
    for (int i = 0; i < 128; i++) {
        r_refdef.view_angles[1] = float(i) * 2.8125f;
        if (sceneToDraw()) R_renderScene();
    }
    glFinish();
    float t = float(Sys_FloatTime() - start);
    Con_Printf("%f seconds (%f fps)\n", double(t), double(128 / t));
    R_endRendering();
}
