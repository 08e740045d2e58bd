// Input devices: SDL events into engine keys, mouse, joystick and controllers.
#pragma once

union SDL_Event;
struct cvar_t;
struct move_command_t;

extern cvar_t input_grab;
extern cvar_t input_freelook;
extern cvar_t input_lookspring;
extern cvar_t input_lookstrafe;
extern cvar_t stick_enabled;
extern cvar_t stick_pitch_inverted;
extern cvar_t stick_sensitivity;
extern cvar_t stick_curve;
extern cvar_t stick_deadzone;
extern cvar_t mouse_windowed;
extern cvar_t mouse_pitch_inverted;
extern cvar_t mouse_filter;
extern cvar_t mouse_exponential_sensitivity;
extern cvar_t mouse_linear_sensitivity;
extern cvar_t mouse_speed_forward;
extern cvar_t mouse_speed_side;
extern cvar_t mouse_speed_pitch;
extern cvar_t mouse_speed_yaw;

void IN_Init();
void IN_Shutdown();
void IN_Commands();
void IN_SetMouseGrab(int grab);
// The SDL wrapper's event callback; every event is consumed.
int IN_ProcessEvent(const SDL_Event *event);
// Adds the frame's mouse, joystick and controller motion to the move and the view angles.
void IN_Move(move_command_t *move);
float IN_ApplyStickCurve(float value);
