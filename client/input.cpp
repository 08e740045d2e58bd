#include "client/input.h"

// Placeholder: input devices arrive with the key routing.
void IN_Init() {}
void IN_Shutdown() {}
void IN_Commands() {}
void IN_SetMouseGrab(int) {}
int IN_ProcessEvent(const SDL_Event *) { return 0; }
