/*
 * Advances the server's entities by one frame of host_frametime and runs the game program's think,
 * touch and blocked functions along the way. SV_Physics walks the entity list, sends client slots
 * to SV_Physics_client and the rest to a handler chosen by movetype, and moves sv.time on last.
 * The handlers share two movers: SV_FlyMove slides along what it hits, while SV_TraceMoveEntity
 * makes one trace and stops there. Results travel in the entity's own fields, chiefly origin,
 * velocity, ground_entity and the FL_ONGROUND flag, which one step leaves for the next to read. A
 * game function may free the entity it runs for, so the free flag matters after a think or a
 * touch.
 */
#include "server/sv_phys.h"

#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/sys.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/progs.h"
#include "server/server.h"

// The z of a unit normal is the cosine of the slope, so 0.7 accepts ground up to about 45 degrees.
constexpr float FLOOR_NORMAL_Z = 0.7f;  // steeper planes are walls
constexpr float STOP_EPSILON = 0.1f;    // clipped velocity below this is rest
constexpr int MAX_BUMPS = 4;
// Each bump in SV_FlyMove stores at most one plane, so this must not fall below MAX_BUMPS without
// cutting slides short.
constexpr int MAX_CLIP_PLANES = 5;

// Flags are kept in a float field, so the bits are changed on an integer copy and stored back as a
// float.
static void SetFlag(edict_t *e, int flag) { e->v.flags = float(ED_Flags(e) | flag); }
static void ClearFlag(edict_t *e, int flag) { e->v.flags = float(ED_Flags(e) & ~flag); }

static const char *ClassName(const edict_t *e) {
    const char *name = PR_CheckedString(e->v.classname);
    return name ? name : "";
}

// Runs a game function with self and other set; callers set the time.
static void RunWith(func_t fn, edict_t *self, edict_t *other) {
    // Self and other stay set after the call. A caller that may itself be inside a game function
    // has to save and restore them, as SV_TouchPair does.
    pr_global_struct->self_entity = EDICT_TO_PROG(self);
    pr_global_struct->other_entity = EDICT_TO_PROG(other);
    PR_ExecuteProgram(fn);
}

// ----------------------------------------------------------------- helpers

void SV_SanitizeVelocity(edict_t *ent) {
    float limit = sv_maxvelocity.value;
    for (int i = 0; i < 3; i++) {
        // NaN has to go before the clamp: it compares false with both limits and would pass
        // through. The limit holds for each axis, so a diagonal speed can exceed it.
        if (std::isnan(ent->v.velocity[i])) {
            Con_Printf("Got a NaN velocity on %s\n", ClassName(ent));
            ent->v.velocity[i] = 0;
        }
        if (std::isnan(ent->v.origin[i])) {
            Con_Printf("Got a NaN origin on %s\n", ClassName(ent));
            ent->v.origin[i] = 0;
        }
        if (ent->v.velocity[i] > limit) ent->v.velocity[i] = limit;
        else if (ent->v.velocity[i] < -limit) ent->v.velocity[i] = -limit;
    }
}

// Returns 0 only when the think freed the entity, so callers can stop there; not being due counts
// as 1. With sv.time 10 and a frame of 0.05, a next_think of 10.03 runs now and sees 10.03 as the
// time, 9.8 runs and sees 10, and 10.06 waits.
int SV_ThinkIfDue(edict_t *ent) {
    float think_time = ent->v.next_think;
    if (think_time <= 0 || think_time > sv.time + host_frametime) return 1;
    // A think that fell due in the past runs now, not back then.
    if (think_time < sv.time) think_time = float(sv.time);
    // Cleared before the call, so that a think function can schedule its next run; clearing
    // afterwards would wipe that out.
    ent->v.next_think = 0;
    pr_global_struct->server_time = think_time;
    RunWith(ent->v.think_fn, ent, sv.edicts);
    return !ent->free;
}

// Each side gets its own touch call with the roles of self and other swapped. Both globals are put
// back afterwards, so a touch raised in the middle of other game code does not change whom that
// code acts on. The server time is not restored.
void SV_TouchPair(edict_t *a, edict_t *b) {
    prog_entity_t old_self = pr_global_struct->self_entity;
    prog_entity_t old_other = pr_global_struct->other_entity;
    pr_global_struct->server_time = float(sv.time);
    if (a->v.touch_fn && a->v.solid != SOLID_NOT) RunWith(a->v.touch_fn, a, b);
    if (b->v.touch_fn && b->v.solid != SOLID_NOT) RunWith(b->v.touch_fn, b, a);
    pr_global_struct->self_entity = old_self;
    pr_global_struct->other_entity = old_other;
}

// Takes the part of the velocity that runs along the normal out of it, scaled by overbounce.
// Falling at -200 on a flat floor, 1 gives 0 and 1.5 gives +100. The backoff is computed before
// anything is written, so in and out may be the same array, as SV_PhysicsProjectile has it.
int SV_ClipToPlane(const float in[3], const float normal[3], float out[3], float overbounce) {
    int blocked = 0;
    if (normal[2] > 0) blocked |= BLOCKED_FLOOR;
    if (!normal[2]) blocked |= BLOCKED_WALL;

    float backoff = DotProduct(in, normal) * overbounce;
    for (int i = 0; i < 3; i++) {
        out[i] = in[i] - normal[i] * backoff;
        // Tiny leftovers are snapped to zero, so that an entity comes to rest and the exact zero
        // tests on velocity elsewhere can succeed.
        if (out[i] > -STOP_EPSILON && out[i] < STOP_EPSILON) out[i] = 0;
    }
    return blocked;
}

void SV_ApplyGravity(edict_t *ent) {
    float scale = 1;
    const eval_t *gravity = GetEdictFieldValue(ent, "gravity");
    // The field is optional, and a zero counts as not set: an entity with gravity 0 falls at the
    // full rate, not weightlessly.
    if (gravity && gravity->_float) scale = gravity->_float;
    ent->v.velocity[2] -= float(scale * sv_gravity.value * host_frametime);
}

// Probes one unit above the feet, then the middle of the box, then the eyes, each only if the one
// below was in liquid. The type is taken from the feet alone. With mins z -24 and maxs z 32 the
// first two probes lie at -23 and +4 from the origin. The result is true from level 2 up, which is
// where SV_Physics_client stops applying gravity.
int SV_MeasureWaterLevel(edict_t *ent) {
    ent->v.water_level = 0;
    ent->v.water_type = CONTENTS_EMPTY;
    float point[3] = {ent->v.origin[0], ent->v.origin[1], ent->v.origin[2] + ent->v.mins[2] + 1};
    int contents = SV_PointContents(point);
    if (contents <= CONTENTS_WATER) {
        ent->v.water_type = float(contents);
        ent->v.water_level = 1;
        point[2] = ent->v.origin[2] + (ent->v.mins[2] + ent->v.maxs[2]) * 0.5f;
        if (SV_PointContents(point) <= CONTENTS_WATER) {
            ent->v.water_level = 2;
            point[2] = ent->v.origin[2] + ent->v.view_offset[2];
            if (SV_PointContents(point) <= CONTENTS_WATER) ent->v.water_level = 3;
        }
    }
    return ent->v.water_level > 1;
}

// ------------------------------------------------------------------- moves

int SV_FlyMove(edict_t *ent, float time, trace_t *steptrace) {
    // Moves by velocity for the given time, and at each hit turns the velocity along the surface
    // and spends what time is left. base_velocity is the velocity at the last real progress and
    // planes holds what was hit since then; clipping starts from base_velocity again each time, so
    // errors do not pile up. The result combines BLOCKED_ values, and steptrace, if given,
    // receives the last vertical wall hit.
    float planes[MAX_CLIP_PLANES][3];
    int numplanes = 0;
    float first_velocity[3], base_velocity[3], new_velocity[3], end[3];
    VectorCopy(ent->v.velocity, first_velocity);
    VectorCopy(ent->v.velocity, base_velocity);
    float time_left = time;
    int blocked = 0;

    for (int bump = 0; bump < MAX_BUMPS; bump++) {
        if (!ent->v.velocity[0] && !ent->v.velocity[1] && !ent->v.velocity[2]) break;
        for (int i = 0; i < 3; i++) end[i] = ent->v.origin[i] + time_left * ent->v.velocity[i];
        trace_t trace = SV_Move(ent->v.origin, ent->v.mins, ent->v.maxs, end, TRACE_NORMAL, ent);

        // The box is in solid for the whole trace, so no direction can be worked out: drop the
        // velocity and leave the origin alone.
        if (trace.all_solid) {
            VectorClear(ent->v.velocity);
            return BLOCKED_STUCK;
        }
        // Some ground was covered, so the planes gathered earlier no longer hem the entity in and
        // the clipping starts afresh from the current velocity.
        if (trace.fraction > 0) {
            VectorCopy(trace.end_pos, ent->v.origin);
            VectorCopy(ent->v.velocity, base_velocity);
            numplanes = 0;
        }
        if (trace.fraction == 1) break;
        if (!trace.ent) Sys_Error("SV_FlyMove: !trace.ent");

        if (trace.plane_normal[2] > FLOOR_NORMAL_Z) {
            blocked |= BLOCKED_FLOOR;
            // Any floor is reported as blocking, but only a SOLID_BSP entity counts as ground to
            // stand on. Landing on another kind of entity leaves FL_ONGROUND as it was.
            if (trace.ent->v.solid == SOLID_BSP) {
                SetFlag(ent, FL_ONGROUND);
                ent->v.ground_entity = EDICT_TO_PROG(trace.ent);
            }
        }
        if (!trace.plane_normal[2]) {
            blocked |= BLOCKED_WALL;
            if (steptrace) *steptrace = trace;
        }

        SV_TouchPair(ent, trace.ent);
        // The touch function may have removed the entity, in which case there is nothing left to
        // slide.
        if (ent->free) break;

        // The fraction is of the time still left, not of the whole: 0.1 s with a hit at 0.25
        // leaves 0.075 s, and a hit at 0.5 after that leaves 0.0375 s.
        time_left -= time_left * trace.fraction;
        if (numplanes >= MAX_CLIP_PLANES) {
            VectorClear(ent->v.velocity);
            return BLOCKED_STUCK;
        }
        VectorCopy(trace.plane_normal, planes[numplanes]);
        numplanes++;

        // The first plane whose slide leads into none of the others.
        int i;
        for (i = 0; i < numplanes; i++) {
            SV_ClipToPlane(base_velocity, planes[i], new_velocity, 1);
            int j;
            for (j = 0; j < numplanes; j++)
                if (j != i && DotProduct(new_velocity, planes[j]) < 0) break;
            if (j == numplanes) break;
        }
        if (i != numplanes) {
            VectorCopy(new_velocity, ent->v.velocity);
        } else {
            // A lone plane passes the search above, having no other to run into, so any count but
            // two here means three or more planes and no way out. Two planes leave their crease,
            // the direction of the cross product, to slide along.
            if (numplanes != 2) {
                VectorClear(ent->v.velocity);
                return BLOCKED_CORNER;
            }
            float dir[3];
            CrossProduct(planes[0], planes[1], dir);
            VectorScale(dir, DotProduct(dir, ent->v.velocity), ent->v.velocity);
        }
        // Turned back against the first direction: stop rather than oscillate in a corner.
        if (DotProduct(ent->v.velocity, first_velocity) <= 0) {
            VectorClear(ent->v.velocity);
            return blocked;
        }
    }
    return blocked;
}

// One trace without sliding: the entity ends at the contact point, is linked there, and then both
// sides are touched. The touch can free the entity or change its velocity, so callers should look
// at the entity again before relying on it.
trace_t SV_TraceMoveEntity(edict_t *ent, const float push[3]) {
    float end[3];
    VectorAdd(ent->v.origin, push, end);
    int type = TRACE_NORMAL;
    if (ent->v.movetype == MOVETYPE_FLYMISSILE) type = TRACE_MISSILE;
    else if (ent->v.solid == SOLID_TRIGGER || ent->v.solid == SOLID_NOT) type = TRACE_NOMONSTERS;

    trace_t trace = SV_Move(ent->v.origin, ent->v.mins, ent->v.maxs, end, type, ent);
    VectorCopy(trace.end_pos, ent->v.origin);
    SV_LinkEdict(ent, 1);
    if (trace.ent) SV_TouchPair(ent, trace.ent);
    return trace;
}

// ----------------------------------------------------------------- pushers

static bool StandsOn(const edict_t *e, const edict_t *pusher) {
    // Both tests are needed: clearing FL_ONGROUND leaves the old ground_entity behind, so the
    // reference alone may be out of date.
    return (ED_Flags(e) & FL_ONGROUND) && e->v.ground_entity == EDICT_TO_PROG(pusher);
}

// Only a box that reaches strictly inside on every axis is in the way.
static bool InsidePushedBox(const edict_t *e, const float mins[3], const float maxs[3]) {
    for (int i = 0; i < 3; i++)
        if (e->v.abs_mins[i] >= maxs[i] || e->v.abs_maxs[i] <= mins[i]) return false;
    return true;
}

// Moves the pusher first, then carries along whatever rides on it or now overlaps it. If one
// entity cannot make way, the whole push is undone, including the pusher's clock.
static void SV_MovePusher(edict_t *pusher, float move_time) {
    if (!pusher->v.velocity[0] && !pusher->v.velocity[1] && !pusher->v.velocity[2]) {
        // A pusher at rest still runs its clock, because its next_think is compared with
        // local_time; without this a timed wait would never end.
        pusher->v.local_time += move_time;
        return;
    }

    float move[3], mins[3], maxs[3], pusher_origin[3];
    for (int i = 0; i < 3; i++) {
        move[i] = pusher->v.velocity[i] * move_time;
        mins[i] = pusher->v.abs_mins[i] + move[i];
        maxs[i] = pusher->v.abs_maxs[i] + move[i];
    }
    VectorCopy(pusher->v.origin, pusher_origin);
    VectorAdd(pusher->v.origin, move, pusher->v.origin);
    pusher->v.local_time += move_time;
    SV_LinkEdict(pusher, 0);

    edict_t *moved[MAX_EDICTS];
    float moved_from[MAX_EDICTS][3];
    int num_moved = 0;
    // Touch functions may add entities, so the count is read every turn.
    for (int e = 1; e < sv.num_edicts; e++) {
        edict_t *check = EDICT_NUM(e);
        if (check->free) continue;
        if (check->v.movetype == MOVETYPE_PUSH || check->v.movetype == MOVETYPE_NONE ||
            check->v.movetype == MOVETYPE_NOCLIP)
            continue;
        if (!StandsOn(check, pusher)) {
            if (!InsidePushedBox(check, mins, maxs)) continue;
            // The box test is a cheap filter; this one decides whether the entity is really stuck
            // now that the pusher stands in its new place.
            if (!SV_TestEntityPosition(check)) continue;
        }
        // Without the ground flag, thrown things and monsters go through their falling code again
        // on their next turn. Otherwise they would hang in the air when the pusher carries them
        // off or drops away.
        if (check->v.movetype != MOVETYPE_WALK) ClearFlag(check, FL_ONGROUND);

        float check_origin[3];
        VectorCopy(check->v.origin, check_origin);
        if (num_moved < MAX_EDICTS) {
            VectorCopy(check->v.origin, moved_from[num_moved]);
            moved[num_moved++] = check;
        }
        // The pusher already overlaps or touches the entity, and a solid pusher would block the
        // very move that clears it. Afterwards it becomes SOLID_BSP whatever it was before, so
        // pushers are expected to have that value.
        pusher->v.solid = SOLID_NOT;
        SV_TraceMoveEntity(check, move);
        pusher->v.solid = SOLID_BSP;

        if (!SV_TestEntityPosition(check)) continue;
        // Still in the way. A zero-width box is passed over; corpses and
        // triggers are flattened and left.
        if (check->v.mins[0] == check->v.maxs[0]) continue;
        if (check->v.solid == SOLID_NOT || check->v.solid == SOLID_TRIGGER) {
            // The height goes too, since maxs becomes a copy of mins: (-16,-16,-24) to (16,16,32)
            // ends as (0,0,-24) for both. From then on the zero-width test above passes it over.
            check->v.mins[0] = check->v.mins[1] = 0;
            VectorCopy(check->v.mins, check->v.maxs);
            continue;
        }

        // Blocked: everything goes back to where it was before this push.
        VectorCopy(check_origin, check->v.origin);
        SV_LinkEdict(check, 1);
        VectorCopy(pusher_origin, pusher->v.origin);
        SV_LinkEdict(pusher, 0);
        pusher->v.local_time -= move_time;
        // Runs with the pusher back in place but before the other carried entities are. The loop
        // below then writes the saved origins, so an origin the blocked function gives to one of
        // them does not last.
        if (pusher->v.blocked_fn) RunWith(pusher->v.blocked_fn, pusher, check);
        for (int i = 0; i < num_moved; i++) {
            VectorCopy(moved_from[i], moved[i]->v.origin);
            SV_LinkEdict(moved[i], 0);
        }
        return;
    }
}

// Cuts the move short so that the pusher stops exactly when its think falls due. With local_time
// 4, next_think 4.03 and a frame of 0.05, it moves for 0.03 s and then thinks. A next_think at or
// behind local_time gives no move at all, so a pusher needs one ahead of its clock to travel.
static void SV_PhysicsPusher(edict_t *ent) {
    float old_local_time = ent->v.local_time;
    float think_time = ent->v.next_think;
    float move_time;
    if (think_time < old_local_time + host_frametime) {
        move_time = think_time - old_local_time;
        if (move_time < 0) move_time = 0;
    } else {
        move_time = float(host_frametime);
    }
    if (move_time) SV_MovePusher(ent, move_time);

    // The pusher's clock runs only while it moves, so its think falls due in
    // its own time.
    if (think_time > old_local_time && think_time <= ent->v.local_time) {
        // A blocked push has set local_time back, so this is not reached and the think waits until
        // the move has been completed.
        ent->v.next_think = 0;
        pr_global_struct->server_time = float(sv.time);
        RunWith(ent->v.think_fn, ent, sv.edicts);
    }
}

// -------------------------------------------------------- other move types

static void SV_PhysicsNoclip(edict_t *ent) {
    if (!SV_ThinkIfDue(ent)) return;
    VectorMA(ent->v.angles, float(host_frametime), ent->v.angular_velocity, ent->v.angles);
    VectorMA(ent->v.origin, float(host_frametime), ent->v.velocity, ent->v.origin);
    SV_LinkEdict(ent, 0);
}

static void SV_WaterTransitionSound(edict_t *ent) {
    int contents = SV_PointContents(ent->v.origin);
    // A zero type means the entity has not been looked at before: record where it is without a
    // splash, so that things created in water stay silent.
    if (!ent->v.water_type) {
        ent->v.water_type = float(contents);
        ent->v.water_level = 1;
        return;
    }
    if (contents <= CONTENTS_WATER) {
        if (ent->v.water_type == CONTENTS_EMPTY) SV_StartSound(ent, 0, "misc/h2ohit1.wav", 255, 1);
        ent->v.water_type = float(contents);
        ent->v.water_level = 1;
    } else {
        if (ent->v.water_type != CONTENTS_EMPTY) SV_StartSound(ent, 0, "misc/h2ohit1.wav", 255, 1);
        ent->v.water_type = CONTENTS_EMPTY;
        // Out of the water: the level the game program reads is none, as on
        // every other path.
        ent->v.water_level = 0;
    }
}

static void SV_PhysicsProjectile(edict_t *ent) {
    if (!SV_ThinkIfDue(ent)) return;
    // At rest: nothing more is done until something clears the flag, such as a pusher carrying the
    // entity along.
    if (ED_Flags(ent) & FL_ONGROUND) return;

    SV_SanitizeVelocity(ent);
    if (ent->v.movetype != MOVETYPE_FLY && ent->v.movetype != MOVETYPE_FLYMISSILE) SV_ApplyGravity(ent);

    VectorMA(ent->v.angles, float(host_frametime), ent->v.angular_velocity, ent->v.angles);
    float move[3];
    VectorScale(ent->v.velocity, float(host_frametime), move);
    trace_t trace = SV_TraceMoveEntity(ent, move);
    if (trace.fraction == 1 || ent->free) return;

    float overbounce = ent->v.movetype == MOVETYPE_BOUNCE ? 1.5f : 1;
    SV_ClipToPlane(ent->v.velocity, trace.plane_normal, ent->v.velocity, overbounce);

    if (trace.plane_normal[2] > FLOOR_NORMAL_Z) {
        // A bouncer keeps going only if it leaves the floor at 60 or more. On flat ground a fall
        // at -200 comes back at 100 and bounces on, while one at -100 comes back at 50 and rests.
        // The other move types rest on their first floor.
        if (ent->v.velocity[2] < 60 || ent->v.movetype != MOVETYPE_BOUNCE) {
            SetFlag(ent, FL_ONGROUND);
            ent->v.ground_entity = trace.ent ? EDICT_TO_PROG(trace.ent) : 0;
            VectorClear(ent->v.velocity);
            VectorClear(ent->v.angular_velocity);
        }
    }
    SV_WaterTransitionSound(ent);
}

static void SV_PhysicsMonsterStep(edict_t *ent) {
    // Walking monsters are moved by the game program; only a fall is physics.
    if (!(ED_Flags(ent) & (FL_ONGROUND | FL_FLY | FL_SWIM))) {
        // Taken before the move, because landing clips the downward speed away. With sv_gravity at
        // 800, a fall faster than 80 makes the landing sound.
        bool hard_fall = ent->v.velocity[2] < sv_gravity.value * -0.1f;
        SV_ApplyGravity(ent);
        SV_SanitizeVelocity(ent);
        SV_FlyMove(ent, float(host_frametime), nullptr);
        SV_LinkEdict(ent, 1);
        if ((ED_Flags(ent) & FL_ONGROUND) && hard_fall) SV_StartSound(ent, 0, "demon/dland2.wav", 255, 1);
    }
    SV_ThinkIfDue(ent);
    SV_WaterTransitionSound(ent);
}

// ----------------------------------------------------------------- walking

static void SV_UnstickPlayer(edict_t *ent) {
    // old_origin is the last place found free and is renewed on each call that finds the player
    // clear. A stuck player is first put back there.
    if (!SV_TestEntityPosition(ent)) {
        VectorCopy(ent->v.origin, ent->v.old_origin);
        return;
    }

    float origin[3];
    VectorCopy(ent->v.origin, origin);
    VectorCopy(ent->v.old_origin, ent->v.origin);
    if (!SV_TestEntityPosition(ent)) {
        Con_DPrintf("Unstuck.\n");
        SV_LinkEdict(ent, 1);
        return;
    }

    // Last resort: look around the stuck position in whole units, one to each side and upwards
    // below STEP_HEIGHT. Height is the outer loop, so the smallest lift that works is taken. If
    // none does, the player stays where it was.
    for (int z = 0; z < STEP_HEIGHT; z++) {
        for (int x = -1; x <= 1; x++) {
            for (int y = -1; y <= 1; y++) {
                ent->v.origin[0] = origin[0] + x;
                ent->v.origin[1] = origin[1] + y;
                ent->v.origin[2] = origin[2] + z;
                if (!SV_TestEntityPosition(ent)) {
                    Con_DPrintf("Unstuck.\n");
                    SV_LinkEdict(ent, 1);
                    return;
                }
            }
        }
    }
    VectorCopy(origin, ent->v.origin);
    Con_DPrintf("player is stuck.\n");
}

static void SV_SlowAlongWall(edict_t *ent, const trace_t *trace) {
    float forward[3], right[3], up[3];
    AngleVectors(ent->v.view_angles, forward, right, up);
    // Negative only when the view is within 60 degrees of straight into the wall. Head on, the dot
    // product is -1, d is -0.5 and half the sliding speed is left; at -0.7 it is 80 percent. The
    // vertical speed is not touched.
    float d = DotProduct(trace->plane_normal, forward) + 0.5f;
    if (d >= 0) return;

    // Facing into the wall: keep only the part along it, and less of that
    // the more squarely the wall is faced.
    float into = DotProduct(trace->plane_normal, ent->v.velocity);
    for (int i = 0; i < 2; i++) ent->v.velocity[i] = (ent->v.velocity[i] - trace->plane_normal[i] * into) * (1 + d);
}

// For a raised move that got nowhere: shift two units in each of eight directions in turn and
// retry the original horizontal velocity for 0.1 s. More than 4 units gained in x or y counts as
// free, which the shift alone cannot reach. If all fail, the origin is restored and the velocity
// is zero.
static int SV_NudgeFree(edict_t *ent, const float old_velocity[3]) {
    static const float pushes[8][2] = {{2, 0}, {0, 2}, {-2, 0}, {0, -2}, {2, 2}, {-2, 2}, {2, -2}, {-2, -2}};
    float origin[3];
    VectorCopy(ent->v.origin, origin);
    for (const float *p : pushes) {
        const float push[3] = {p[0], p[1], 0};
        SV_TraceMoveEntity(ent, push);
        ent->v.velocity[0] = old_velocity[0];
        ent->v.velocity[1] = old_velocity[1];
        ent->v.velocity[2] = 0;
        int blocked = SV_FlyMove(ent, 0.1f, nullptr);
        if (fabsf(origin[1] - ent->v.origin[1]) > 4 || fabsf(origin[0] - ent->v.origin[0]) > 4) return blocked;
        VectorCopy(origin, ent->v.origin);
    }
    VectorClear(ent->v.velocity);
    return BLOCKED_CORNER;
}

// Makes the plain slide first and, if a wall stopped it, tries again from the start: up a step,
// along, and down. The raised result is kept only if it ends on a floor; otherwise the plain one
// is put back.
static void SV_WalkWithSteps(edict_t *ent) {
    // Read before the flag is cleared, since the stepping test below needs the old state. The
    // slide sets the flag again if it meets ground.
    int was_on_ground = ED_Flags(ent) & FL_ONGROUND;
    ClearFlag(ent, FL_ONGROUND);
    float old_origin[3], old_velocity[3];
    VectorCopy(ent->v.origin, old_origin);
    VectorCopy(ent->v.velocity, old_velocity);

    trace_t steptrace;
    // The slide fills this in only on a vertical wall. A zero normal makes SV_SlowAlongWall return
    // without any effect.
    memset(&steptrace, 0, sizeof(steptrace));
    int blocked = SV_FlyMove(ent, float(host_frametime), &steptrace);

    if (!(blocked & BLOCKED_WALL)) return;
    if (!was_on_ground && ent->v.water_level == 0) return;  // in the air: no stepping
    if (ent->v.movetype != MOVETYPE_WALK) return;
    if (sv_nostep.value) return;
    if (sv_player && (ED_Flags(sv_player) & FL_WATERJUMP)) return;

    // Try the move again lifted by a step, then put it down.
    float nostep_origin[3], nostep_velocity[3];
    VectorCopy(ent->v.origin, nostep_origin);
    VectorCopy(ent->v.velocity, nostep_velocity);
    VectorCopy(old_origin, ent->v.origin);

    const float up[3] = {0, 0, STEP_HEIGHT};
    SV_TraceMoveEntity(ent, up);
    ent->v.velocity[0] = old_velocity[0];
    ent->v.velocity[1] = old_velocity[1];
    // The lift has been made as a separate move, so the raised slide starts out level; a leftover
    // fall or jump would change its height.
    ent->v.velocity[2] = 0;
    blocked = SV_FlyMove(ent, float(host_frametime), &steptrace);
    if (blocked) {
        // Less than 1/32 of a unit on both axes counts as no progress.
        if (fabsf(old_origin[1] - ent->v.origin[1]) < 0.03125f && fabsf(old_origin[0] - ent->v.origin[0]) < 0.03125f)
            blocked = SV_NudgeFree(ent, old_velocity);
        if (blocked & BLOCKED_WALL) SV_SlowAlongWall(ent, &steptrace);
    }

    // Undoes the lift and adds the fall this frame would have brought: at -100 and 0.05 s that is
    // 5 units beyond STEP_HEIGHT.
    const float down[3] = {0, 0, float(-STEP_HEIGHT + old_velocity[2] * host_frametime)};
    trace_t downtrace = SV_TraceMoveEntity(ent, down);
    if (downtrace.plane_normal[2] > FLOOR_NORMAL_Z) {
        // Standing on the step: on ground on the floor that holds it, by the
        // same rule as the slide move.
        if (downtrace.ent && downtrace.ent->v.solid == SOLID_BSP) {
            SetFlag(ent, FL_ONGROUND);
            ent->v.ground_entity = EDICT_TO_PROG(downtrace.ent);
        }
    } else {
        // No floor under the raised move: it went over an edge, not a step.
        VectorCopy(nostep_origin, ent->v.origin);
        VectorCopy(nostep_velocity, ent->v.velocity);
    }
}

// ----------------------------------------------------------------- clients

static void RunPlayerHook(func_t fn, edict_t *ent) {
    // Unlike RunWith, this leaves other as the last game call set it.
    pr_global_struct->server_time = float(sv.time);
    pr_global_struct->self_entity = EDICT_TO_PROG(ent);
    PR_ExecuteProgram(fn);
}

// The order is pre-think, velocity check, think, move, link, post-think. A think that frees the
// entity ends the turn before the link and the post-think. The types not listed, such as
// MOVETYPE_STEP, are errors for a client.
void SV_Physics_client(edict_t *ent, int number) {
    (void)number;
    RunPlayerHook(pr_global_struct->player_pre_think_fn, ent);
    SV_SanitizeVelocity(ent);

    switch (PR_TruncToInt(ent->v.movetype)) {
    case MOVETYPE_NONE:
        if (!SV_ThinkIfDue(ent)) return;
        break;
    case MOVETYPE_WALK:
        if (!SV_ThinkIfDue(ent)) return;
        // The measurement comes first in the condition so that it is made every time;
        // SV_WalkWithSteps reads the fresh water_level to decide about stepping.
        if (!SV_MeasureWaterLevel(ent) && !(ED_Flags(ent) & FL_WATERJUMP)) SV_ApplyGravity(ent);
        SV_UnstickPlayer(ent);
        SV_WalkWithSteps(ent);
        break;
    case MOVETYPE_TOSS:
    case MOVETYPE_BOUNCE:
        SV_PhysicsProjectile(ent);
        break;
    case MOVETYPE_FLY:
        if (!SV_ThinkIfDue(ent)) return;
        SV_FlyMove(ent, float(host_frametime), nullptr);
        break;
    case MOVETYPE_NOCLIP:
        if (!SV_ThinkIfDue(ent)) return;
        VectorMA(ent->v.origin, float(host_frametime), ent->v.velocity, ent->v.origin);
        break;
    default:
        // The move type is the game's data (its program or a saved game): a
        // bad one ends the game, not the program.
        Host_Error("SV_Physics_client: bad movetype %i", PR_TruncToInt(ent->v.movetype));
    }

    SV_LinkEdict(ent, 1);
    RunPlayerHook(pr_global_struct->player_post_think_fn, ent);
}

// Entity numbers of clients start at 1 and the client array at 0. Numbers outside the client
// range, and inactive slots, are ignored.
void SV_PhysicsClientIfActive(edict_t *ent, int number) {
    if (number < 1 || number > svs.maxclients || !svs.clients || !svs.clients[number - 1].active) return;
    SV_Physics_client(ent, number);
}

// Only prints and moves nothing. Pushers, still entities and noclip ones are left out, as
// SV_MovePusher leaves them out.
void SV_ReportStuckEntities() {
    for (int e = 1; e < sv.num_edicts; e++) {
        edict_t *check = EDICT_NUM(e);
        if (check->free) continue;
        if (check->v.movetype == MOVETYPE_PUSH || check->v.movetype == MOVETYPE_NONE ||
            check->v.movetype == MOVETYPE_NOCLIP)
            continue;
        if (SV_TestEntityPosition(check)) Con_Printf("entity in invalid position\n");
    }
}

// ------------------------------------------------------------------- frame

void SV_Physics() {
    pr_global_struct->self_entity = EDICT_TO_PROG(sv.edicts);
    pr_global_struct->other_entity = EDICT_TO_PROG(sv.edicts);
    pr_global_struct->server_time = float(sv.time);
    PR_ExecuteProgram(pr_global_struct->start_frame_fn);

    // Think functions may add entities: the count is read every turn.
    for (int i = 0; i < sv.num_edicts; i++) {
        edict_t *ent = EDICT_NUM(i);
        if (ent->free) continue;
        // A nonzero count relinks every live entity before its turn. It drops by one per frame
        // below, so a count of 2 lasts two frames unless the game program changes it.
        if (pr_global_struct->retouch_count) SV_LinkEdict(ent, 1);

        // These slots belong to clients even while empty, so an inactive one gets no physics at
        // all. Entity 0 goes through the switch like the rest.
        if (i > 0 && i <= svs.maxclients) {
            if (svs.clients && svs.clients[i - 1].active) SV_Physics_client(ent, i);
            continue;
        }
        switch (PR_TruncToInt(ent->v.movetype)) {
        case MOVETYPE_PUSH:
            SV_PhysicsPusher(ent);
            break;
        case MOVETYPE_NONE:
            SV_ThinkIfDue(ent);
            break;
        case MOVETYPE_NOCLIP:
            SV_PhysicsNoclip(ent);
            break;
        case MOVETYPE_STEP:
            SV_PhysicsMonsterStep(ent);
            break;
        case MOVETYPE_TOSS:
        case MOVETYPE_BOUNCE:
        case MOVETYPE_FLY:
        case MOVETYPE_FLYMISSILE:
            SV_PhysicsProjectile(ent);
            break;
        default:
            Host_Error("SV_Physics: bad movetype %i", PR_TruncToInt(ent->v.movetype));
        }
    }

    if (pr_global_struct->retouch_count) pr_global_struct->retouch_count -= 1;
    // Moved on last: during the frame sv.time is its start, and SV_ThinkIfDue adds host_frametime
    // to find its end.
    sv.time += host_frametime;
}
