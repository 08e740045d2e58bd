/*
 * Starts and stops SDL, keeps one window and drains the event queue, with all state in the heap
 * record behind sdlwContext. sdlwInitialize has to come first, since the other calls that use the
 * record do nothing useful without it. Each polled event goes to the callback first and reaches
 * the built-in handling only if the callback declines it and that handling is enabled. An exit
 * request is just a flag, which the caller polls with sdlwIsExitRequested.
 */
#include "platform/sdlw.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>

sdlw_context_t *sdlwContext;

static void logOutput(void *userData, int category, SDL_LogPriority priority, const char *message) {
    sdlwLogOutput(userData, category, int(priority), message);
}

// Ends an earlier session first, so calling it again restarts SDL with a fresh record and no
// window.
int sdlwInitialize(sdlw_event_callback_t callback, uint32_t flags) {
    sdlwFinalize();
    sdlw_context_t *c = (sdlw_context_t *)calloc(1, sizeof(sdlw_context_t));
    if (!c) {
        puts("Unable to allocate the SDL wrapper's record.");
        return 1;
    }
    c->exitRequested = 0;
    c->eventCallback = callback;
    c->defaultEventManagement = 1;
    c->window = nullptr;
    c->width = c->height = 0;
    // Published before SDL_Init because sdlwFinalize returns early without a context; otherwise a
    // failed start would leak the record.
    sdlwContext = c;

    if (SDL_Init(flags) != 0) {
        printf("Unable to initialize SDL: %s\n", SDL_GetError());
        sdlwFinalize();
        return 1;
    }
    SDL_LogSetOutputFunction(logOutput, nullptr);
    return 0;
}

// Frees the record, so a pointer copied from sdlwContext must not be used after this call.
void sdlwFinalize() {
    if (!sdlwContext) return;
    // Quitting SDL releases the window as well.
    SDL_Quit();
    free(sdlwContext);
    sdlwContext = nullptr;
}

int sdlwCreateWindow(const char *title, int32_t width, int32_t height, uint32_t flags) {
    sdlw_context_t *c = sdlwContext;
    if (!c) return 1;
    // Only one window is kept, so the old one goes first, even if creating the new one then fails.
    sdlwDestroyWindow();

    // One negative dimension is enough to take both from the desktop: 800 by -1 on a 1920 by 1080
    // display asks for 1920 by 1080.
    if (width < 0 || height < 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
            printf("SDL_GetDesktopDisplayMode failed: %s", SDL_GetError());
            return 1;
        }
        width = mode.w;
        height = mode.h;
    }
    c->width = width;
    c->height = height;
    c->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!c->window) {
        printf("Unable to create the window: %s\n", SDL_GetError());
        // The size describes the current window, and there is none.
        c->width = c->height = 0;
        return 1;
    }
    return 0;
}

void sdlwDestroyWindow() {
    sdlw_context_t *c = sdlwContext;
    if (!c) return;
    if (c->window) SDL_DestroyWindow(c->window);
    c->window = nullptr;
    c->width = c->height = 0;
}

// The default reactions: follow a resize, and record an exit on window close, Escape or a quit
// event. Nothing is shut down here.
static void handleEvent(sdlw_context_t *c, const SDL_Event *event) {
    const char *why = nullptr;
    switch (event->type) {
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_RESIZED) {
            c->width = event->window.data1;
            c->height = event->window.data2;
        } else if (event->window.event == SDL_WINDOWEVENT_CLOSE) {
            why = "Exit requested by the user (by closing the window).";
        }
        break;
    case SDL_KEYDOWN:
        if (event->key.keysym.sym == SDLK_ESCAPE) why = "Exit requested by the user (with a key).";
        break;
    case SDL_QUIT:
        why = "Exit requested by the system.";
        break;
    default:
        break;
    }
    if (why) {
        fputs(why, stdout);
        c->exitRequested = 1;
    }
}

// Empties the queue in one call. The record is looked up again after the callback because that may
// have called sdlwFinalize and freed it.
void sdlwCheckEvents() {
    if (!sdlwContext) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // The callback may shut video down (a quit event), so look the context up again.
        sdlw_context_t *c = sdlwContext;
        if (!c) return;
        if (c->eventCallback && c->eventCallback(&event)) continue;
        c = sdlwContext;
        if (!c) return;
        if (!c->defaultEventManagement) continue;
        handleEvent(c, &event);
    }
}

void sdlwRequestExit(int32_t value) {
    if (sdlwContext) sdlwContext->exitRequested = uint8_t(value);
}

// Answers 1 without a context, so a loop waiting on this ends once SDL is shut down.
int sdlwIsExitRequested() {
    return sdlwContext ? sdlwContext->exitRequested : 1;
}

void sdlwEnableDefaultEventManagement(int32_t enabled) {
    if (sdlwContext) sdlwContext->defaultEventManagement = uint8_t(enabled != 0);
}

// Only records the size; the window is not resized. A callback that takes resize events itself
// needs this, as handleEvent then never sees them.
void sdlwStoreWindowSize(int32_t width, int32_t height) {
    if (!sdlwContext) return;
    sdlwContext->width = width;
    sdlwContext->height = height;
}

static const char *categoryName(int category) {
    static const char *const names[] = {"application", "error", "assert", "system", "audio",
                                        "video",       "render", "input", "test"};
    // Categories past the nine named ones print as unknown instead of reading beyond the table.
    if (category < 0 || category >= int(sizeof(names) / sizeof(names[0]))) return "unknown";
    return names[category];
}

static const char *priorityName(int priority) {
    static const char *const names[] = {"verbose", "debug", "info", "warn", "error", "critical"};
    // Priorities count from 1, so 3 reads names[2], "info".
    if (priority < 1 || priority > 6) return "unknown";
    return names[priority - 1];
}

// SDL may call this from any of its threads; it only writes to standard output.
void sdlwLogOutput(void *, int category, int priority, const char *message) {
    printf("SDL - %s - %s - %s", categoryName(category), priorityName(priority), message ? message : "");
}
