// The EGL wrapper, shared by both programs; the client API they ask for comes
// from eglwApi, which each back end defines.
#include "platform/eglw.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <EGL/egl.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sdlw.h"

// Brings up one EGL display, window surface and client context for the process, and tears them
// down again. eglwInitialize allocates the shared record eglwContext, then lists the configs,
// picks one, creates the context and surface and makes them current; a failing step sends it
// through eglwFinalize. eglwSwapBuffers depends on that record and does nothing while it is null.
// Handles are kept in the record as plain pointers, so the EGL types must be exactly
// pointer-sized.
static_assert(sizeof(EGLDisplay) == sizeof(void *) && sizeof(EGLConfig) == sizeof(void *) &&
              sizeof(EGLSurface) == sizeof(void *) && sizeof(EGLContext) == sizeof(void *));

// Null whenever EGL is down. Owned here: eglwInitialize allocates it and eglwFinalize frees it, so
// pointers into it die with that call.
eglw_context_t *eglwContext;

void eglwClearConfig(eglw_config_t *config) {
    config->red = config->green = config->blue = config->alpha = 0;
    config->depth = config->stencil = config->samples = 0;
}

// The two arrays are paired by index, so a new attribute needs an entry at the same position in
// both. An attribute that cannot be queried reads as 0, which later comparisons treat as not
// having it.
void eglwGetConfigAttributes(void *display, void *config, eglw_config_t *out) {
    static const EGLint names[7] = {EGL_RED_SIZE,   EGL_GREEN_SIZE,   EGL_BLUE_SIZE, EGL_ALPHA_SIZE,
                                    EGL_DEPTH_SIZE, EGL_STENCIL_SIZE, EGL_SAMPLES};
    int32_t *fields[7] = {&out->red,   &out->green,   &out->blue,   &out->alpha,
                          &out->depth, &out->stencil, &out->samples};
    for (int i = 0; i < 7; i++) {
        EGLint value = 0;
        if (!eglGetConfigAttrib(EGLDisplay(display), EGLConfig(config), names[i], &value)) value = 0;
        *fields[i] = value;
    }
}

// The text lives in one static buffer and lasts only until the next call. Two calls in a single
// printf would print the same config twice.
const char *eglwConfigToString(const eglw_config_t *c) {
    static char text[256];
    snprintf(text, sizeof(text), "R=%i G=%i B=%i A=%i Depth=%i Stencil=%i Samples=%i", c->red, c->green,
             c->blue, c->alpha, c->depth, c->stencil, c->samples);
    return text;
}

// True only if all seven fields hold up, so this is a partial order: of red 10 with depth 16 and
// red 8 with depth 24, neither is at least the other.
int eglwConfigIsAtLeast(const eglw_config_t *reference, const eglw_config_t *candidate) {
    return candidate->red >= reference->red && candidate->green >= reference->green &&
           candidate->blue >= reference->blue && candidate->alpha >= reference->alpha &&
           candidate->depth >= reference->depth && candidate->stencil >= reference->stencil &&
           candidate->samples >= reference->samples;
}

// Each field rises on its own, so the result can combine values that no single config offers.
static void raiseMaxima(eglw_config_t *maxima, const eglw_config_t *c) {
    if (c->red > maxima->red) maxima->red = c->red;
    if (c->green > maxima->green) maxima->green = c->green;
    if (c->blue > maxima->blue) maxima->blue = c->blue;
    if (c->alpha > maxima->alpha) maxima->alpha = c->alpha;
    if (c->depth > maxima->depth) maxima->depth = c->depth;
    if (c->stencil > maxima->stencil) maxima->stencil = c->stencil;
    if (c->samples > maxima->samples) maxima->samples = c->samples;
}

// Returns an index into matches. With preferBest, requested is ignored and the choice climbs to
// ever larger configs. Without it, the first match that meets requested wins, and until one does
// the same climb supplies a fallback. For depths 16, 24, 24, otherwise equal, and a requested
// depth of 16, preferBest gives index 2 and the other mode gives 0.
int eglwChooseConfig(const eglw_config_t *matches, int count, const eglw_config_t *requested,
                     int32_t preferBest) {
    eglw_config_t best;
    eglwClearConfig(&best);
    int chosen = 0;
    int satisfied = 0;
    for (int i = 0; i < count; i++) {
        const eglw_config_t *m = &matches[i];
        printf("-Available config %i: %s\n", i, eglwConfigToString(m));
        if (preferBest) {
            // Ties go to the later match; a mixed one (larger here, smaller there) is skipped.
            if (eglwConfigIsAtLeast(&best, m)) {
                chosen = i;
                best = *m;
            }
        } else if (!satisfied) {
            // Once this is met the choice is final; the loop runs on only to print the remaining
            // configs.
            if (eglwConfigIsAtLeast(requested, m)) {
                chosen = i;
                satisfied = 1;
            } else if (eglwConfigIsAtLeast(&best, m)) {
                chosen = i;
                best = *m;
            }
        }
    }
    return chosen;
}

// Fetches the display's configurations (all of them, or those matching the
// attribute list) into a heap array; null with *count 0 when there are none.
static EGLConfig *fetchConfigs(EGLDisplay display, const EGLint *attributes, EGLint *count) {
    *count = 0;
    EGLint n = 0;
    // The first pass has a null array and only asks for the number of configs; the second fills an
    // array of that size.
    EGLBoolean ok = attributes ? eglChooseConfig(display, attributes, nullptr, 0, &n)
                               : eglGetConfigs(display, nullptr, 0, &n);
    if (!ok || n <= 0) return nullptr;
    EGLConfig *configs = (EGLConfig *)calloc(size_t(n), sizeof(EGLConfig));
    if (!configs) return nullptr;
    EGLint got = 0;
    ok = attributes ? eglChooseConfig(display, attributes, configs, n, &got)
                    : eglGetConfigs(display, configs, n, &got);
    if (!ok || got <= 0) {
        free(configs);
        return nullptr;
    }
    *count = got < n ? got : n;
    return configs;
}

// Looks at every config of the display, not just those usable for this window, so the maxima may
// exceed what the chosen config has.
static int listAllConfigs(eglw_context_t *c) {
    EGLint count;
    EGLConfig *configs = fetchConfigs(EGLDisplay(c->display), nullptr, &count);
    if (!configs) {
        puts("Cannot get configs.");
        return 1;
    }
    puts("All available configs:");
    for (EGLint i = 0; i < count; i++) {
        eglw_config_t summary;
        eglwGetConfigAttributes(c->display, configs[i], &summary);
        printf("-Available config %i: %s\n", int(i), eglwConfigToString(&summary));
        raiseMaxima(&c->maxima, &summary);
    }
    free(configs);
    return 0;
}

// minimal is the hard filter, applied by EGL itself; requested only steers the choice among the
// configs that pass it.
static int chooseConfig(eglw_context_t *c, const eglw_config_t *minimal, const eglw_config_t *requested,
                        int32_t preferBest) {
    // At most 21 entries are used: eight pairs, two more for multisampling, and the terminator.
    EGLint attributes[32];
    int n = 0;
    attributes[n++] = EGL_RENDERABLE_TYPE;
    attributes[n++] = eglwApi.renderableType;
    attributes[n++] = EGL_SURFACE_TYPE;
    attributes[n++] = EGL_WINDOW_BIT;
    attributes[n++] = EGL_RED_SIZE;
    attributes[n++] = minimal->red;
    attributes[n++] = EGL_GREEN_SIZE;
    attributes[n++] = minimal->green;
    attributes[n++] = EGL_BLUE_SIZE;
    attributes[n++] = minimal->blue;
    attributes[n++] = EGL_ALPHA_SIZE;
    attributes[n++] = minimal->alpha;
    attributes[n++] = EGL_DEPTH_SIZE;
    attributes[n++] = minimal->depth;
    attributes[n++] = EGL_STENCIL_SIZE;
    attributes[n++] = minimal->stencil;
    // Left out when no samples are demanded; EGL's defaults then accept configs with or without
    // multisampling.
    if (minimal->samples > 0) {
        attributes[n++] = EGL_SAMPLE_BUFFERS;
        attributes[n++] = 1;
        attributes[n++] = EGL_SAMPLES;
        attributes[n++] = minimal->samples;
    }
    attributes[n++] = EGL_NONE;

    EGLint count;
    EGLConfig *configs = fetchConfigs(EGLDisplay(c->display), attributes, &count);
    if (!configs) {
        puts("Cannot find an EGL config.");
        return 1;
    }
    eglw_config_t *summaries = (eglw_config_t *)calloc(size_t(count), sizeof(eglw_config_t));
    if (!summaries) {
        free(configs);
        puts("Cannot find an EGL config.");
        return 1;
    }
    // summaries runs parallel to configs, so the index chosen from one is valid in the other.
    for (EGLint i = 0; i < count; i++) eglwGetConfigAttributes(c->display, configs[i], &summaries[i]);
    int chosen = eglwChooseConfig(summaries, count, requested, preferBest);
    // Both results are copied out before the arrays are freed. The config is a handle belonging to
    // the display, so it outlives the array.
    c->config = configs[chosen];
    c->chosen = summaries[chosen];
    printf("Using config %i: %s\n", chosen, eglwConfigToString(&c->chosen));
    free(summaries);
    free(configs);
    return 0;
}

// The device draws to its framebuffer through a null native window. A desktop
// EGL refuses that, so fall back to the native window SDL created.
static int createSurface(eglw_context_t *c) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // SDL reads the version on entry to learn which struct layout the caller expects, so it must
    // be set before the query.
    info.version.major = 2;
    info.version.minor = 0;
    info.version.patch = 3;
    int haveInfo = sdlwContext && sdlwContext->window && SDL_GetWindowWMInfo(sdlwContext->window, &info);
    // Not an error yet: the null window tried first does not need the handle.
    if (!haveInfo) puts("Cannot get the window handle.");

    static const EGLint attributes[] = {EGL_NONE};
    EGLSurface surface = eglCreateWindowSurface(EGLDisplay(c->display), EGLConfig(c->config),
                                                EGLNativeWindowType(0), attributes);
#if defined(SDL_VIDEO_DRIVER_X11)
    // The subsystem is checked first because info.info is a union, and its x11 member means
    // something only under X11.
    if (surface == EGL_NO_SURFACE && haveInfo && info.subsystem == SDL_SYSWM_X11) {
        surface = eglCreateWindowSurface(EGLDisplay(c->display), EGLConfig(c->config),
                                         EGLNativeWindowType(info.info.x11.window), attributes);
    }
#endif
    if (surface == EGL_NO_SURFACE) {
        puts("Cannot create a window surface.");
        return 1;
    }
    c->surface = surface;
    return 0;
}

// Returns 1 at the first step that fails and leaves whatever was already created in c; the caller
// releases it.
static int startContext(eglw_context_t *c, const eglw_config_t *minimal, const eglw_config_t *requested,
                        int32_t preferBest) {
    c->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (c->display == EGL_NO_DISPLAY) {
        puts("Cannot get the default EGL display.");
        return 1;
    }
    if (!eglInitialize(EGLDisplay(c->display), nullptr, nullptr)) {
        // A display that failed to initialise must not be terminated later.
        c->display = EGL_NO_DISPLAY;
        puts("Cannot initialize EGL.");
        return 1;
    }
    if (listAllConfigs(c)) return 1;

    eglw_config_t none;
    eglwClearConfig(&none);
    // Without a minimum everything passes the size filter, and without a request the minimum
    // stands in for it. With both null and preferBest off, the first match is taken.
    if (!minimal) minimal = &none;
    if (!requested) requested = minimal;
    printf("Minimal config: %s\n", eglwConfigToString(minimal));
    printf("Requested config: %s\n", eglwConfigToString(requested));
    if (chooseConfig(c, minimal, requested, preferBest)) return 1;

    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, eglwApi.clientVersion, EGL_NONE};
    c->context = eglCreateContext(EGLDisplay(c->display), EGLConfig(c->config), EGL_NO_CONTEXT,
                                  contextAttributes);
    if (c->context == EGL_NO_CONTEXT) {
        puts("Cannot create an EGL context.");
        return 1;
    }
    if (createSurface(c)) return 1;
    if (!eglMakeCurrent(EGLDisplay(c->display), EGLSurface(c->surface), EGLSurface(c->surface),
                        EGLContext(c->context))) {
        puts("Cannot make current the EGL context.");
        return 1;
    }
    return 0;
}

// Returns 0 on success and 1 on failure. Any earlier context is torn down first, so calling it
// again replaces the old one.
int eglwInitialize(const eglw_config_t *minimal, const eglw_config_t *requested, int32_t preferBest) {
    eglwFinalize();
    eglw_context_t *c = (eglw_context_t *)calloc(1, sizeof(eglw_context_t));
    if (!c) {
        puts("Cannot allocate the EGL context record.");
        return 1;
    }
    c->display = EGL_NO_DISPLAY;
    c->surface = EGL_NO_SURFACE;
    c->context = EGL_NO_CONTEXT;
    // Published before the start-up runs, because eglwFinalize works through this pointer and must
    // find a half-built record after a failure.
    eglwContext = c;
    if (startContext(c, minimal, requested, preferBest)) {
        // Read before the clean-up, whose own EGL calls would replace the error code.
        printf("EGL error: %04x\n", unsigned(eglGetError()));
        eglwFinalize();
        return 1;
    }
    return 0;
}

// Copes with a partly built record by skipping handles that were never created, and a second call
// does nothing.
void eglwFinalize() {
    eglw_context_t *c = eglwContext;
    if (!c) return;
    EGLDisplay display = EGLDisplay(c->display);
    if (display != EGL_NO_DISPLAY) {
        // Released first, since EGL puts off destroying a surface or context that is still
        // current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (c->surface != EGL_NO_SURFACE) eglDestroySurface(display, EGLSurface(c->surface));
        if (c->context != EGL_NO_CONTEXT) eglDestroyContext(display, EGLContext(c->context));
        eglTerminate(display);
    }
    free(c);
    eglwContext = nullptr;
}

void eglwSwapBuffers() {
    eglw_context_t *c = eglwContext;
    if (!c) return;
    if (!eglSwapBuffers(EGLDisplay(c->display), EGLSurface(c->surface))) puts("Cannot swap buffers.");
}
