// Player skins in their colours, the environment capture and timerefresh.
#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>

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

    // The upload resamples any size, so a skin whose pixel count is not a
    // multiple of four (which the loader takes) is translated like any other.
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

// R_setupFrame took the vectors of the view the frame began with; each view
// these commands draw is culled with the frustum of its own direction.
static void turnView(float pitch, float yaw) {
    r_refdef.view_angles[0] = pitch;
    r_refdef.view_angles[1] = yaw;
    R_setupViewVectors();
}

constexpr int ENVMAP_SIZE = 256;
constexpr int ENVMAP_ROW_BYTES = ENVMAP_SIZE * 4;
constexpr int ENVMAP_BYTES = ENVMAP_SIZE * ENVMAP_ROW_BYTES;

// Reads a capture from a drawing surface of the given size. GL leaves reads
// outside the surface undefined, so the rows and columns it cannot hold are
// written as zero.
static void readCapture(byte *buffer, int width, int height) {
    int w = width < ENVMAP_SIZE ? width : ENVMAP_SIZE;
    int h = height < ENVMAP_SIZE ? height : ENVMAP_SIZE;
    if (w == ENVMAP_SIZE && h == ENVMAP_SIZE) {
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
        return;
    }
    memset(buffer, 0, ENVMAP_BYTES);
    for (int y = 0; y < h && w > 0; y++)
        glReadPixels(0, y, w, 1, GL_RGBA, GL_UNSIGNED_BYTE, buffer + y * ENVMAP_ROW_BYTES);
}

static const struct {
    const char *name;
    float pitch, yaw;
} envmap_views[6] = {{"env0.rgb", 0, 0},   {"env1.rgb", 0, 90},  {"env2.rgb", 0, 180},
                     {"env3.rgb", 0, 270}, {"env4.rgb", -90, 0}, {"env5.rgb", 90, 0}};

// The capture under way. An error raised while it draws (a mesh that fails
// to reload) jumps past its end, so what it changed lives here, where
// R_abandonFrame finds it.
static struct {
    byte *buffer;  // one view's pixels, from the heap; null while no capture runs
    bool offscreen;
    // The screen sets its rectangle again only when "viewsize" or "fov"
    // change, and a paused game does not set the angles: both are put back,
    // with the stencil flag the target may have cleared.
    view_rect_t rect;
    vec3_t angles;
    byte stencil_available;
} envmap;

// Draws the six views around the eye of the frame and writes each file.
static void captureViews(bool scene) {
    r_envmap_active = 1;
    R_setupFrame();
    r_refdef.view_rect = {0, 0, ENVMAP_SIZE, ENVMAP_SIZE, r_refdef.view_rect.spare};
    VectorClear(r_refdef.view_angles);
    for (const auto &view : envmap_views) {
        turnView(view.pitch, view.yaw);
        R_beginRendering(&r_viewportX, &r_viewportY, &r_viewportWidth, &r_viewportHeight);
        if (scene) R_renderScene();
        if (envmap.offscreen) readCapture(envmap.buffer, ENVMAP_SIZE, ENVMAP_SIZE);
        else readCapture(envmap.buffer, r_viewportWidth, r_viewportHeight);
        COM_WriteFile(view.name, envmap.buffer, ENVMAP_BYTES);
    }
}

// Puts back all that the capture changed; drawing goes to the window again.
static void endCapture() {
    r_envmap_active = 0;
    r_stencil_available = envmap.stencil_available;
    free(envmap.buffer);
    envmap.buffer = nullptr;
    r_refdef.view_rect = envmap.rect;
    VectorCopy(envmap.angles, r_refdef.view_angles);
    R_setupViewVectors();
    if (envmap.offscreen) oglwEndOffscreen();
    envmap.offscreen = false;
}

void R_EnvMap_f() {
    if (!oglwIsCreated()) return;
    envmap.buffer = static_cast<byte *>(malloc(ENVMAP_BYTES));
    if (!envmap.buffer) {
        Con_Printf("r_envMap: not enough memory\n");
        return;
    }
    envmap.rect = r_refdef.view_rect;
    VectorCopy(r_refdef.view_angles, envmap.angles);
    envmap.stencil_available = r_stencil_available;

    // Off screen every row and column of the capture is drawn whatever the
    // window's size. With nothing to draw, the capture is of the window.
    bool scene = sceneToDraw();
    uint8_t target_stencil = 0;
    envmap.offscreen = scene && oglwBeginOffscreen(ENVMAP_SIZE, ENVMAP_SIZE, &target_stencil) == 0;
    if (envmap.offscreen) r_stencil_available = byte(envmap.stencil_available && target_stencil);
    captureViews(scene);
    // Drawn off screen, the window holds nothing new to present.
    bool present = !envmap.offscreen;
    endCapture();
    if (present) R_endRendering();
}

void R_abandonFrame() {
    if (envmap.buffer) endCapture();
    // Matrices pushed for an entity the error cut short stay pushed otherwise.
    oglwResetMatrixStacks();
}

void R_TimeRefresh_f() {
    if (!oglwIsCreated()) return;
    glFinish();
    R_setupFrame();
    bool scene = sceneToDraw();
    double start = Sys_FloatTime();
    for (int i = 0; i < 128; i++) {
        turnView(r_refdef.view_angles[0], float(i) * 2.8125f);
        if (scene) R_renderScene();
    }
    glFinish();
    float t = float(Sys_FloatTime() - start);
    Con_Printf("%f seconds (%f fps)\n", double(t), double(128 / t));
    R_endRendering();
}
