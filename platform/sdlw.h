// The SDL wrapper: initialisation, window, event polling, log output.
#pragma once

#include <cstdint>

union SDL_Event;
struct SDL_Window;

typedef int (*sdlw_event_callback_t)(const SDL_Event *event);

// One heap record, published in sdlwContext while SDL is started.
struct sdlw_context_t {
    uint8_t exitRequested;
    uint8_t defaultEventManagement;  // handle events the callback did not take
    sdlw_event_callback_t eventCallback;
    SDL_Window *window;              // null when there is none
    int32_t width, height;           // size of the current window; 0 without one
};

extern sdlw_context_t *sdlwContext;

void sdlwCheckEvents();
void sdlwRequestExit(int32_t value);
