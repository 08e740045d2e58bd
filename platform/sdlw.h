// The SDL wrapper: initialisation, the one window, event polling, log output.
// Diagnostics go to standard output, never to the console.
#pragma once

#include <cstdint>

union SDL_Event;
struct SDL_Window;

// Receives every polled event; returns non-zero when it handled the event.
typedef int (*sdlw_event_callback_t)(const SDL_Event *event);

// One heap record, published in sdlwContext while SDL is started.
struct sdlw_context_t {
    uint8_t exitRequested;           // an exit was requested; only recorded
    uint8_t defaultEventManagement;  // handle events the callback did not take
    sdlw_event_callback_t eventCallback;
    SDL_Window *window;              // null when there is none
    int32_t width, height;           // size of the current window; 0 without one
};

extern sdlw_context_t *sdlwContext;

// All return 0 for success and 1 for failure, and do nothing without a context.
int sdlwInitialize(sdlw_event_callback_t callback, uint32_t flags);
void sdlwFinalize();
int sdlwCreateWindow(const char *title, int32_t width, int32_t height, uint32_t flags);
void sdlwDestroyWindow();
void sdlwCheckEvents();
void sdlwRequestExit(int32_t value);
int sdlwIsExitRequested();
void sdlwEnableDefaultEventManagement(int32_t enabled);
void sdlwStoreWindowSize(int32_t width, int32_t height);
void sdlwLogOutput(void *userData, int category, int priority, const char *message);
