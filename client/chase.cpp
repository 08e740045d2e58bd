// The chase camera: the view from behind the player, turned to look at the
// spot the player aims at.
#include "client/chase.h"

#include <cmath>
#include <cstring>

#include "client/client.h"
#include "client/view.h"
#include "models/model.h"
#include "server/world.h"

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

void Chase_Update() {
    vec3_t forward, right, up;
    AngleVectors(cl.view_angles, forward, right, up);

    const float *eye = r_refdef.view_origin;
    vec3_t camera;
    for (int i = 0; i < 3; i++) camera[i] = eye[i] - chase_back.value * forward[i] - chase_right.value * right[i];
    camera[2] = eye[2] + chase_up.value;

    // The aim point is where the line of sight meets the level, or 4096
    // units out when it meets nothing: the trace sets its end only when stopped.
    vec3_t far_point;
    VectorMA(eye, 4096, forward, far_point);
    trace_t trace;
    memset(&trace, 0, sizeof trace);
    VectorCopy(far_point, trace.end_pos);
    if (cl.world_model) {
        bsp_hull_t *hull = &cl.world_model->hulls[0];
        SV_RecursiveHullCheck(hull, hull->firstclipnode, 0, 1, eye, far_point, &trace);
    }

    vec3_t stop;
    VectorSubtract(trace.end_pos, eye, stop);
    float dist = DotProduct(stop, forward);
    if (dist < 1) dist = 1;
    float pitch = float(-atan(stop[2] / dist) * 57.29577791868204);

    VectorCopy(camera, r_refdef.view_origin);
    r_refdef.view_angles[0] = pitch;
}
