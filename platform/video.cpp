#include "platform/video.h"

#include <SDL2/SDL.h>
#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>

#include "client/input.h"
#include "core/console.h"
#include "core/host.h"
#include "core/sys.h"
#include "platform/eglw.h"
#include "platform/oglw.h"
#include "platform/sdlw.h"
#include "renderer/render.h"

vid_t vid;
uint32_t d_8to24table[256];

static const char *const windowTitle = "Welkavar Korva v1.0";

void VID_SetPalette(const byte *palette) {
    for (int i = 0; i < 256; i++) {
        byte rgba[4] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], byte(i == 255 ? 0 : 255)};
        memcpy(&d_8to24table[i], rgba, 4);
    }
}

// The window size from the command line, 320 x 240 without "-winsize".
static void readWindowSize(int *width, int *height) {
    *width = 320;
    *height = 240;
    int i = COM_CheckParm("-winsize");
    if (!i) return;
    if (i + 2 >= com_argc) Sys_Error("VID: -winsize <width> <height>\n");
    *width = K_atoi(com_argv[i + 1]);
    *height = K_atoi(com_argv[i + 2]);
    if (*width == 0 || *height == 0) Sys_Error("VID: Bad window width/height\n");
}

static const char *glString(GLenum name) {
    const char *text = (const char *)glGetString(name);
    return text ? text : "";
}

static bool environmentSet(const char *name) {
    const char *value = getenv(name);
    return value && *value;
}

static bool sdlHasVideoDriver(const char *name) {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++)
        if (!K_strcmp(SDL_GetVideoDriver(i), name)) return true;
    return false;
}

// Started without a display variable, EGL finds no display to open, which
// its error code does not say; WAYLAND_DISPLAY counts only where SDL has the
// driver that could use it.
static const char *eglFailure() {
    if (environmentSet("DISPLAY")) return "couldn't create the EGL context";
    if (!sdlHasVideoDriver("wayland")) return "couldn't create the EGL context (no display found: DISPLAY is not set)";
    if (environmentSet("WAYLAND_DISPLAY")) return "couldn't create the EGL context";
    return "couldn't create the EGL context (no display found: neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

// Brings video up step by step; null when it is up, else what failed.
static const char *startVideo(const byte *palette) {
    if (sdlwInitialize(IN_ProcessEvent, SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK))
        return "couldn't initialize SDL";
    // Every event goes to the input layer alone.
    sdlwEnableDefaultEventManagement(0);

    int width, height;
    readWindowSize(&width, &height);
    vid.width = width;
    vid.height = height;
    if (sdlwCreateWindow(windowTitle, width, height, COM_CheckParm("-fullscreen") ? SDL_WINDOW_FULLSCREEN : 0))
        return "couldn't create the window";
    // A negative size asked for the desktop's; draw at the size the window got.
    vid.width = sdlwContext->width;
    vid.height = sdlwContext->height;

    vid.pageCount = 1;
    vid.colorMap = host_colormap;
    vid.aspectRatio = (float)vid.height / (float)vid.width * 1.3333334f;
    if (vid.colorMap) vid.fullbrightCount = 256 - K_ReadLE32(vid.colorMap + 8192);

    if (eglwInitialize(nullptr, nullptr, 1)) return eglFailure();
    VID_SetPalette(palette);
    if (oglwCreate()) return "couldn't create the GL wrapper";

    Con_Printf("GL_VENDOR: %s\n", glString(GL_VENDOR));
    Con_Printf("GL_RENDERER: %s\n", glString(GL_RENDERER));
    Con_Printf("GL_VERSION: %s\n", glString(GL_VERSION));
    Con_Printf("GL_EXTENSIONS: %s\n", glString(GL_EXTENSIONS));
    r_stencil_available = eglwContext->chosen.stencil > 0;
    SDL_ShowCursor(0);
    return nullptr;
}

// The program has nothing to show a player without video, so a failed start
// is fatal; the wrapper that failed has printed its own diagnostic. The
// host's shutdown then releases what did come up, in its usual order.
void VID_Init(const byte *palette) {
    const char *failure = startVideo(palette);
    if (failure) Sys_Error("VID_Init: %s", failure);
}

void VID_Shutdown() {
    if (sdlwContext) {
        IN_SetMouseGrab(0);
        SDL_ShowCursor(1);
    }
    oglwDestroy();
    eglwFinalize();
    sdlwFinalize();
}

void R_beginRendering(int *x, int *y, int *width, int *height) {
    *x = 0;
    *y = 0;
    *width = sdlwContext ? sdlwContext->width : 0;
    *height = sdlwContext ? sdlwContext->height : 0;
    oglwSetViewport(0, 0, *width, *height);
}

void R_endRendering() { eglwSwapBuffers(); }
