#include "client/view.h"

#include "core/msg.h"

view_def_t r_refdef;
float v_blend[4];

// Placeholder: the view arrives with the client.
void V_Init() {}

float V_RollForVelocity(const vec3_t, const vec3_t) { return 0; }

// Placeholder: the damage kick arrives with the view; the message parser
// relies on the payload being read here.
void V_ParseDamage() {
    MSG_ReadByte();
    MSG_ReadByte();
    for (int i = 0; i < 3; i++) MSG_ReadCoord();
}

// Placeholder: pitch drift arrives with the view.
void V_StartPitchDrift() {}
void V_StopPitchDrift() {}

// Placeholder: colour shifts and the blend arrive with the view.
void V_SetContentsShift(int) {}
void V_ComputeBlend() {}

// Placeholder: the view set-up and the colour shifts arrive with the view.
void V_RenderView() {}
void V_UpdateColorShifts() {}
