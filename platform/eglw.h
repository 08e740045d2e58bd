// The EGL wrapper: display, configuration choice, context, window surface and
// presentation. Diagnostics go to standard output, never to the console; the
// EGL handles are kept as untyped pointers so that this header needs no EGL.
#pragma once

#include <cstdint>

// A summary of one EGL configuration: bits per channel, depth and stencil
// bits, samples per pixel.
struct eglw_config_t {
    int32_t red, green, blue, alpha;
    int32_t depth, stencil;
    int32_t samples;
};

// One heap record, published in eglwContext while a context exists.
struct eglw_context_t {
    void *display;          // EGLDisplay
    void *config;           // EGLConfig, the chosen one
    void *surface;          // EGLSurface
    void *context;          // EGLContext
    eglw_config_t maxima;   // per-field maximum over all configurations of the display
    eglw_config_t chosen;   // the chosen configuration; video reads its stencil bits
};

extern eglw_context_t *eglwContext;

// The values that differ between the two back ends, chosen once at link time.
struct eglw_api_t {
    int32_t renderableType;  // EGL_RENDERABLE_TYPE bit
    int32_t clientVersion;   // EGL_CONTEXT_CLIENT_VERSION
};
extern const eglw_api_t eglwApi;

// 0 for success, 1 for failure. Null configurations mean "no minimum" and
// "the minimum" respectively.
int eglwInitialize(const eglw_config_t *minimal, const eglw_config_t *requested, int32_t preferBest);
void eglwFinalize();
void eglwSwapBuffers();

void eglwGetConfigAttributes(void *display, void *config, eglw_config_t *out);
// Formats into one static buffer that the next call overwrites.
const char *eglwConfigToString(const eglw_config_t *config);
int eglwConfigIsAtLeast(const eglw_config_t *reference, const eglw_config_t *candidate);
void eglwClearConfig(eglw_config_t *config);

// The index among count matches that the start-up rule picks (printing each
// match as it walks them); 0 when none qualifies.
int eglwChooseConfig(const eglw_config_t *matches, int count, const eglw_config_t *requested,
                     int32_t preferBest);
