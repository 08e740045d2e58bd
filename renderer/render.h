// The renderer's entry points and the view it last drew.
#pragma once

#include "core/mathlib.h"

extern vec3_t r_viewOrigin;
extern vec3_t r_viewZ;      // forward
extern vec3_t r_viewRight;
extern vec3_t r_viewUp;

// Set by video start-up: the chosen EGL configuration has stencil bits.
extern byte r_stencil_available;

void R_Init();
