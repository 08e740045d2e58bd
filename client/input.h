// Input devices: SDL events into engine keys, mouse, joystick and controllers.
#pragma once

union SDL_Event;

void IN_Init();
void IN_Shutdown();
void IN_Commands();
void IN_SetMouseGrab(int grab);
int IN_ProcessEvent(const SDL_Event *event);
