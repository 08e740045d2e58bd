#include "client/view.h"

// Placeholder: the view arrives with the client.
void V_Init() {}

float V_RollForVelocity(const vec3_t, const vec3_t) { return 0; }

// Placeholder: pitch drift arrives with the view.
void V_StopPitchDrift() {}
