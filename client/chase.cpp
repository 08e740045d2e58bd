// The chase camera: the view from behind the player.
#include "client/chase.h"

cvar_t chase_back{"chase_back", "100"};
cvar_t chase_up{"chase_up", "16"};
cvar_t chase_right{"chase_right", "0"};
cvar_t chase_active{"chase_active", "0"};

void Chase_Init() {
    Cvar_RegisterVariable(&chase_back);
    Cvar_RegisterVariable(&chase_up);
    Cvar_RegisterVariable(&chase_right);
    Cvar_RegisterVariable(&chase_active);
}

// Placeholder: the camera arrives with the view.
void Chase_Update() {}
