// Sound effects, channels and spatialisation.
#pragma once

#include "core/mathlib.h"

void S_Init();
void S_Shutdown();
void S_Update(const vec3_t origin, const vec3_t forward, const vec3_t right, const vec3_t up);
void S_LocalSound(const char *name);
