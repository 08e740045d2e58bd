// Entity relinking: interpolation between the last two server messages,
// per-model and per-entity effects, the visible list, and the dynamic lights.
#include <cstring>

#include "client/chase.h"
#include "client/client.h"
#include "models/model.h"
#include "renderer/render.h"

// A move of more than this many units between two messages is a teleport.
constexpr float MAX_LERP_DISTANCE = 100;
// The interpolation window never spans more than this (a dropped message or a demo's start).
constexpr float MAX_LERP_WINDOW = 0.1f;

// Places client_time inside the window between the last two server messages and returns its
// position there, 0 at the older and 1 at the newer. With messages at 10.00 and 10.05 and
// client_time at 10.02 the result is 0.4. It may also move client_time and message_times[1], so
// calling it is more than a query.
float CL_InterpolationFraction() {
    double newest = cl.message_times[0];
    float d = float(newest - cl.message_times[1]);

    // With no window to divide by, or with smoothing unwanted, the clock jumps to the newest
    // message and the newest state is used as it stands.
    if (d == 0 || cl_nolerp.value || cls.timedemo || sv.active) {
        cl.client_time = newest;
        return 1;
    }
    // The older time itself is pulled forward, not just the divisor: messages at 11.5 and 12.0
    // become 11.9 and 12.0, so client_time 11.95 gives 0.5.
    if (d > MAX_LERP_WINDOW) {
        cl.message_times[1] = newest - double(MAX_LERP_WINDOW);
        d = MAX_LERP_WINDOW;
    }

    double older = cl.message_times[1];
    float frac = float((cl.client_time - older) / double(d));
    if (frac < 0) {
        // Drift of up to one percent of the window is clamped in the result but left in the clock;
        // beyond that the clock is moved to the window's edge.
        if (frac < -0.01f) cl.client_time = older;
        return 0;
    }
    if (frac > 1) {
        if (frac > 1.01f) cl.client_time = newest;
        return 1;
    }
    return frac;
}

// The short way round between two angles.
static float AngleDelta(float to, float from) {
    // From 350 to 10 the raw difference is -340, which wraps to 20. One wrap is enough while the
    // inputs differ by less than 540.
    float d = to - from;
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return d;
}

static void InterpolateEntity(client_entity_t *ent, float frac) {
    if (ent->snap_next) {
        VectorCopy(ent->message_origins[0], ent->origin);
        VectorCopy(ent->message_angles[0], ent->angles);
        return;
    }
    vec3_t delta;
    float f = frac;
    for (int j = 0; j < 3; j++) {
        delta[j] = ent->message_origins[0][j] - ent->message_origins[1][j];
        // The limit is per axis, but one axis over it sets f for all three and for the angles, so
        // the deltas are finished before anything is written.
        if (delta[j] > MAX_LERP_DISTANCE || delta[j] < -MAX_LERP_DISTANCE) f = 1;
    }
    for (int j = 0; j < 3; j++) {
        ent->origin[j] = ent->message_origins[1][j] + f * delta[j];
        ent->angles[j] = ent->message_angles[1][j] + f * AngleDelta(ent->message_angles[0][j], ent->message_angles[1][j]);
    }
}

// The key gives an entity one light: when several effect bits are set, a later block gets the same
// slot back, cleared, and so decides the light. The random 0..31 added to the radius makes it
// flicker.
static void EffectLights(client_entity_t *ent, int key) {
    if (ent->effects & EFFECT_MUZZLE_FLASH) {
        dynamic_light_t *dl = CL_GetDynamicLight(key);
        VectorCopy(ent->origin, dl->origin);
        dl->origin[2] += 16;
        vec3_t forward, right, up;
        AngleVectors(ent->angles, forward, right, up);
        VectorMA(dl->origin, 18, forward, dl->origin);
        dl->radius = float(200 + (rand() & 31));
        dl->min_light = 32;
        // Lasts a tenth of a second, whereas the two lights below expire after a millisecond and
        // persist by being requested again at the next relink.
        dl->expire_time = float(cl.client_time + 0.1);
    }
    if (ent->effects & EFFECT_BRIGHT_LIGHT) {
        dynamic_light_t *dl = CL_GetDynamicLight(key);
        VectorCopy(ent->origin, dl->origin);
        dl->origin[2] += 16;
        dl->radius = float(400 + (rand() & 31));
        dl->expire_time = float(cl.client_time + 0.001);
    }
    if (ent->effects & EFFECT_DIM_LIGHT) {
        dynamic_light_t *dl = CL_GetDynamicLight(key);
        VectorCopy(ent->origin, dl->origin);
        dl->radius = float(200 + (rand() & 31));
        dl->expire_time = float(cl.client_time + 0.001);
    }
}

// The first trail the model's flags ask for, from where the entity was.
static void Trail(client_entity_t *ent, int key, vec3_t old_origin) {
    int flags = ent->model->flags;
    if (flags & MDLF_TRAIL_BLOOD) {
        R_RocketTrail(old_origin, ent->origin, 2);
    } else if (flags & MDLF_TRAIL_BLOOD_SPARSE) {
        R_RocketTrail(old_origin, ent->origin, 4);
    } else if (flags & MDLF_TRAIL_TRACER) {
        R_RocketTrail(old_origin, ent->origin, 3);
    } else if (flags & MDLF_TRAIL_TRACER_ALT) {
        R_RocketTrail(old_origin, ent->origin, 5);
    } else if (flags & MDLF_TRAIL_FIRE) {
        R_RocketTrail(old_origin, ent->origin, 0);
        // The same key as in EffectLights, which ran just before, so this replaces a light made
        // there for the entity.
        dynamic_light_t *dl = CL_GetDynamicLight(key);
        VectorCopy(ent->origin, dl->origin);
        dl->radius = 200;
        dl->expire_time = float(cl.client_time + 0.01);
    } else if (flags & MDLF_TRAIL_SMOKE) {
        R_RocketTrail(old_origin, ent->origin, 1);
    } else if (flags & MDLF_TRAIL_SPOTS) {
        R_RocketTrail(old_origin, ent->origin, 6);
    }
}

// Must run before CL_UpdateTEnts: it restarts the visible list that beam segments are appended to,
// and updates the origin from which the player's own beam starts.
void CL_LinkVisibleEntities() {
    float frac = CL_InterpolationFraction();
    cl_visible_count = 0;

    for (int i = 0; i < 3; i++)
        cl.velocity[i] =
            cl.message_velocities[1][i] + frac * (cl.message_velocities[0][i] - cl.message_velocities[1][i]);

    if (cls.demo_playing) {
        for (int i = 0; i < 3; i++)
            cl.view_angles[i] =
                cl.demo_view_angles[1][i] + frac * AngleDelta(cl.demo_view_angles[0][i], cl.demo_view_angles[1][i]);
    }

    float rotation = anglemod(float(100 * cl.client_time));

    for (int i = 1; i < cl.entity_count; i++) {
        client_entity_t *ent = &cl_entities[i];
        if (!ent->model) {
            if (ent->snap_next) R_Efrag_remove(ent);
            continue;
        }
        // The newest message did not carry this entity. Without a model it stays hidden until
        // something sets one again.
        if (ent->message_time != cl.message_times[0]) {
            ent->model = nullptr;
            continue;
        }

        vec3_t old_origin;
        // Trail needs the position of the previous relink, which the interpolation overwrites.
        VectorCopy(ent->origin, old_origin);
        InterpolateEntity(ent, frac);

        // Has to follow the interpolation, which writes the yaw as well.
        if (ent->model->flags & MDLF_ROTATE) ent->angles[1] = rotation;
        if (ent->effects & EFFECT_PARTICLE_FIELD) R_EntityParticles(ent);
        EffectLights(ent, i);
        Trail(ent, i, old_origin);
        ent->snap_next = 0;

        // The viewed entity is left out after its lights and trail are made, so those still show
        // in first person.
        if (i == cl.view_entity && !chase_active.value) continue;
        // Goes on instead of leaving the loop, so entities beyond a full list still get their
        // position and effects.
        if (cl_visible_count >= MAX_VISIBLE_ENTITIES) continue;
        cl_visible_entities[cl_visible_count++] = ent;
    }
}

// A nonzero key first gets its own slot back, then an expired slot is looked for, and failing both
// slot 0 is taken over. The result is never null but is cleared apart from its key, so the caller
// must set radius and expire_time for it to shine.
dynamic_light_t *CL_GetDynamicLight(int key) {
    dynamic_light_t *dl = nullptr;
    for (int i = 0; key && i < MAX_DLIGHTS && !dl; i++)
        if (cl_dynamic_lights[i].owner_key == key) dl = &cl_dynamic_lights[i];
    for (int i = 0; i < MAX_DLIGHTS && !dl; i++)
        if (cl_dynamic_lights[i].expire_time < cl.client_time) dl = &cl_dynamic_lights[i];
    if (!dl) dl = &cl_dynamic_lights[0];

    memset(dl, 0, sizeof *dl);
    dl->owner_key = key;
    return dl;
}

void CL_FadeDynamicLights() {
    float elapsed = float(cl.client_time - cl.previous_client_time);
    for (int i = 0; i < MAX_DLIGHTS; i++) {
        dynamic_light_t *dl = &cl_dynamic_lights[i];
        if (dl->expire_time < cl.client_time || !dl->radius) continue;
        // A decay rate of 300 over 0.02 seconds takes 6 units off the radius; the clamp below ends
        // the fade at 0, which means off.
        dl->radius -= elapsed * dl->decay_rate;
        if (dl->radius < 0) dl->radius = 0;
    }
}
