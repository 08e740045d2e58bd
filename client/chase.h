// The chase camera: the view from behind the player.
#pragma once

#include "core/cvar.h"

extern cvar_t chase_back;
extern cvar_t chase_up;
extern cvar_t chase_right;
extern cvar_t chase_active;

void Chase_Init();
void Chase_Update();
