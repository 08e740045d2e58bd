// The chase camera.
#pragma once

#include "core/cvar.h"

extern cvar_t chase_active;

void Chase_Init();
