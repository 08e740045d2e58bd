#include "platform/sdlw.h"

sdlw_context_t *sdlwContext;

// Placeholder: the SDL wrapper arrives with the platform layer.
void sdlwCheckEvents() {}

void sdlwRequestExit(int32_t value) {
    if (sdlwContext) sdlwContext->exitRequested = uint8_t(value);
}
