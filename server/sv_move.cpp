// Monster movement: the step behind the walk and goal-step builtins, the
// ground test, the turn-then-step rule and the choice of a chase heading.
#include <cmath>
#include <cstdlib>

#include "server/edict.h"
#include "server/interp.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"

constexpr float NO_DIRECTION = -1;

int SV_CheckBottom(edict_t *ent) {
    float mins[3], maxs[3], start[3], stop[3];
    VectorAdd(ent->v.origin, ent->v.mins, mins);
    VectorAdd(ent->v.origin, ent->v.maxs, maxs);

    // Quick answer: all four corners just below the feet are in the rock.
    start[2] = mins[2] - 1;
    bool all_solid = true;
    for (int x = 0; x <= 1 && all_solid; x++) {
        for (int y = 0; y <= 1 && all_solid; y++) {
            start[0] = x ? maxs[0] : mins[0];
            start[1] = y ? maxs[1] : mins[1];
            if (SV_PointContents(start) != CONTENTS_SOLID) all_solid = false;
        }
    }
    if (all_solid) return 1;

    // Else measure: the floor under each corner may lie at most a step below
    // the floor under the centre.
    start[2] = mins[2];
    start[0] = stop[0] = (mins[0] + maxs[0]) * 0.5f;
    start[1] = stop[1] = (mins[1] + maxs[1]) * 0.5f;
    stop[2] = start[2] - 2 * STEP_HEIGHT;
    trace_t trace = SV_Move(start, vec3_origin, vec3_origin, stop, TRACE_NOMONSTERS, ent);
    if (trace.fraction == 1) return 0;
    float mid = trace.end_pos[2];

    for (int x = 0; x <= 1; x++) {
        for (int y = 0; y <= 1; y++) {
            start[0] = stop[0] = x ? maxs[0] : mins[0];
            start[1] = stop[1] = y ? maxs[1] : mins[1];
            trace = SV_Move(start, vec3_origin, vec3_origin, stop, TRACE_NOMONSTERS, ent);
            if (trace.fraction == 1 || mid - trace.end_pos[2] > STEP_HEIGHT) return 0;
        }
    }
    return 1;
}

// Fliers and swimmers: a straight move, bent towards the height band of 30
// to 40 units above the enemy on the first try.
static int StepFlier(edict_t *ent, const float move[3], int relink) {
    edict_t *enemy = PROG_TO_EDICT(ent->v.enemy);
    for (int attempt = 0; attempt < 2; attempt++) {
        float target[3];
        VectorAdd(ent->v.origin, move, target);
        if (attempt == 0 && enemy != sv.edicts) {
            float dz = ent->v.origin[2] - enemy->v.origin[2];
            if (dz > 40) target[2] -= 8;
            if (dz < 30) target[2] += 8;
        }
        trace_t trace = SV_Move(ent->v.origin, ent->v.mins, ent->v.maxs, target, TRACE_NORMAL, ent);
        if (trace.fraction == 1) {
            // A swimmer does not leave the water.
            if ((ED_Flags(ent) & FL_SWIM) && SV_PointContents(trace.end_pos) == CONTENTS_EMPTY) return 0;
            VectorCopy(trace.end_pos, ent->v.origin);
            if (relink) SV_LinkEdict(ent, 1);
            return 1;
        }
        if (enemy == sv.edicts) break;
    }
    return 0;
}

int SV_movestep(edict_t *ent, float move[3], int relink) {
    if (ED_Flags(ent) & (FL_SWIM | FL_FLY)) return StepFlier(ent, move, relink);

    float old_origin[3], start[3], end[3];
    VectorCopy(ent->v.origin, old_origin);
    VectorAdd(ent->v.origin, move, start);
    start[2] += STEP_HEIGHT;
    VectorCopy(start, end);
    end[2] -= 2 * STEP_HEIGHT;

    // From a step above the target down to a step below it.
    trace_t trace = SV_Move(start, ent->v.mins, ent->v.maxs, end, TRACE_NORMAL, ent);
    if (trace.all_solid) return 0;
    if (trace.start_solid) {
        start[2] -= STEP_HEIGHT;
        trace = SV_Move(start, ent->v.mins, ent->v.maxs, end, TRACE_NORMAL, ent);
        if (trace.all_solid || trace.start_solid) return 0;
    }

    if (trace.fraction == 1) {
        // No ground within reach: only a monster already half over an edge may fall.
        if (ED_Flags(ent) & FL_PARTIALGROUND) {
            VectorAdd(ent->v.origin, move, ent->v.origin);
            if (relink) SV_LinkEdict(ent, 1);
            ent->v.flags = float(ED_Flags(ent) & ~FL_ONGROUND);
            return 1;
        }
        return 0;
    }

    VectorCopy(trace.end_pos, ent->v.origin);
    if (!SV_CheckBottom(ent)) {
        // Half over a ledge already: let it move, so it can walk back off.
        if (ED_Flags(ent) & FL_PARTIALGROUND) {
            if (relink) SV_LinkEdict(ent, 1);
            return 1;
        }
        VectorCopy(old_origin, ent->v.origin);
        return 0;
    }

    ent->v.flags = float(ED_Flags(ent) & ~FL_PARTIALGROUND);
    ent->v.ground_entity = trace.ent ? EDICT_TO_PROG(trace.ent) : 0;
    if (relink) SV_LinkEdict(ent, 1);
    return 1;
}

int SV_StepAlongYaw(edict_t *ent, float yaw, float dist) {
    ent->v.ideal_yaw = yaw;
    PF_turn_toward_ideal_yaw();

    float radians = float(yaw * M_PI * 2 / 360);
    float move[3] = {float(cos(radians) * dist), float(sin(radians) * dist), 0};
    float old_origin[3];
    VectorCopy(ent->v.origin, old_origin);
    if (SV_movestep(ent, move, 0)) {
        // Still facing too far off: turn this think, walk the next.
        float delta = ent->v.angles[1] - ent->v.ideal_yaw;
        if (delta > 45 && delta < 315) VectorCopy(old_origin, ent->v.origin);
        SV_LinkEdict(ent, 1);
        return 1;
    }
    SV_LinkEdict(ent, 1);
    return 0;
}

void SV_MarkPartialGround(edict_t *ent) { ent->v.flags = float(ED_Flags(ent) | FL_PARTIALGROUND); }

static bool TryHeading(edict_t *actor, float heading, float turnaround, float dist) {
    return heading != NO_DIRECTION && heading != turnaround && SV_StepAlongYaw(actor, heading, dist);
}

void SV_PickChaseDirection(edict_t *actor, edict_t *goal, float dist) {
    float olddir = anglemod(float(PR_TruncToInt(actor->v.ideal_yaw * 0.022222223f) * 45));
    float turnaround = anglemod(olddir - 180);

    float dx = goal->v.origin[0] - actor->v.origin[0];
    float dy = goal->v.origin[1] - actor->v.origin[1];
    float d1 = dx > 10 ? 0 : dx < -10 ? 180 : NO_DIRECTION;
    float d2 = dy < -10 ? 270 : dy > 10 ? 90 : NO_DIRECTION;

    // Straight at it along the diagonal (215 rather than 225 towards -x -y,
    // as monsters have always turned).
    if (d1 != NO_DIRECTION && d2 != NO_DIRECTION) {
        float diagonal = d1 == 0 ? (d2 == 90 ? 45 : 315) : (d2 == 90 ? 135 : 215);
        if (diagonal != turnaround && SV_StepAlongYaw(actor, diagonal, dist)) return;
    }

    // Then the two axes, the one with more to go first (or at random).
    if ((rand() & 1) || abs(PR_TruncToInt(dy)) > abs(PR_TruncToInt(dx))) {
        float t = d1;
        d1 = d2;
        d2 = t;
    }
    if (TryHeading(actor, d1, turnaround, dist)) return;
    if (TryHeading(actor, d2, turnaround, dist)) return;
    if (SV_StepAlongYaw(actor, olddir, dist)) return;

    // Any heading but back, searched from a random end.
    if (rand() & 1) {
        for (int heading = 0; heading <= 315; heading += 45)
            if (TryHeading(actor, float(heading), turnaround, dist)) return;
    } else {
        for (int heading = 315; heading >= 0; heading -= 45)
            if (TryHeading(actor, float(heading), turnaround, dist)) return;
    }
    if (SV_StepAlongYaw(actor, turnaround, dist)) return;

    // Boxed in. When the ground went from under it, let it fall.
    actor->v.ideal_yaw = olddir;
    if (!SV_CheckBottom(actor)) SV_MarkPartialGround(actor);
}

int SV_GoalInReach(edict_t *ent, edict_t *goal, float dist) {
    for (int i = 0; i < 3; i++) {
        if (goal->v.abs_mins[i] > ent->v.abs_maxs[i] + dist) return 0;
        if (goal->v.abs_maxs[i] < ent->v.abs_mins[i] - dist) return 0;
    }
    return 1;
}

void PF_monster_goal_step() {
    edict_t *ent = PROG_TO_EDICT(pr_global_struct->self_entity);
    edict_t *goal = PROG_TO_EDICT(ent->v.goal_entity);
    float dist = G_FLOAT(OFS_PARM0);

    if (!(ED_Flags(ent) & (FL_ONGROUND | FL_FLY | FL_SWIM))) {
        G_FLOAT(OFS_RETURN) = 0;
        return;
    }
    // The next step would reach it.
    if (ent->v.enemy != 0 && SV_GoalInReach(ent, goal, dist)) return;

    // Mostly keep the heading; one time in four look for a new one anyway.
    if ((rand() & 3) == 1 || !SV_StepAlongYaw(ent, ent->v.ideal_yaw, dist)) SV_PickChaseDirection(ent, goal, dist);
}
