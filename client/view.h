// The view: bob, roll, kicks, colour shifts and the blend.
#pragma once

#include "core/mathlib.h"

void V_Init();
float V_RollForVelocity(const vec3_t angles, const vec3_t velocity);
void V_StopPitchDrift();
