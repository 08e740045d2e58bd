#include "platform/sdlw.h"

// Placeholder: the SDL wrapper arrives with the platform layer.
void sdlwCheckEvents() {}
