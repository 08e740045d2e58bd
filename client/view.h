// The view: the eye and its angles (bob, roll, kicks, punch, idle sway,
// pitch drift), the weapon model, the intermission camera, the colour shifts
// and the screen tint, gamma and the palette.
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"

struct view_rect_t {
    int32_t x, y, width, height;  // screen pixels, y downwards
    int32_t spare;
};

// What the renderer draws this frame; the screen sets the rectangle and the
// fields of view, the view code the eye.
struct view_def_t {
    view_rect_t view_rect;
    vec3_t view_origin;
    vec3_t view_angles;  // pitch, yaw, roll in degrees
    float fov_horizontal;
    float fov_vertical;
};

extern view_def_t r_refdef;
extern float v_blend[4];  // screen tint r, g, b, a in 0..1
extern byte v_gamma_table[256];

extern cvar_t crosshair;
extern cvar_t v_gamma;

void V_Init();
void V_RenderView();
// Gives vid back the aspect ratio the twin view halves while it draws, when
// an error jumped out of the middle of its two eyes.
void V_AbandonFrame();
float V_RollForVelocity(const vec3_t angles, const vec3_t velocity);
void V_ParseDamage();  // reads svc_damage from the message
void V_SetContentsShift(int contents);
void V_ComputeBlend();
void V_UpdateColorShifts();
void V_StartPitchDrift();
void V_StopPitchDrift();
