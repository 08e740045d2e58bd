/*
 * Runs the window, EGL and GL wrapper steps in order inside a static initialiser, so the first
 * result, even a failure, is kept and returned by later calls without a retry.
 */
#include "gl_bench.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/eglw.h"
#include "platform/oglw.h"
#include "platform/sdlw.h"

const char *BenchGl_Start() {
    static const char *reason = []() -> const char * {
        const char *display = getenv("DISPLAY");
        if (!display || !*display) return "no X display: run under xvfb-run";
        // Replaces any inherited driver choice; SDL reads it when video starts, so it must come
        // first.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (sdlwInitialize(nullptr, SDL_INIT_VIDEO) || sdlwCreateWindow("bench", BENCH_GL_SIZE, BENCH_GL_SIZE, 0))
            return "no SDL window";
        if (eglwInitialize(nullptr, nullptr, 1)) return "no EGL context";
        if (oglwCreate()) return "GL wrapper creation failed";
        oglwSetViewport(0, 0, BENCH_GL_SIZE, BENCH_GL_SIZE);
        oglwMatrixMode(GL_PROJECTION);
        oglwLoadIdentity();
        // One unit per pixel: 256 units span 256 pixels, with y upwards.
        oglwOrtho(0, BENCH_GL_SIZE, 0, BENCH_GL_SIZE, -1, 1);
        oglwMatrixMode(GL_MODELVIEW);
        oglwLoadIdentity();
        return nullptr;
    }();
    return reason;
}
