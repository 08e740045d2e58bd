#include "server/world.h"

#include <cstring>

#include "core/console.h"
#include "models/model.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/server.h"

area_node_t sv_areanodes[AREA_NODES];
int sv_numareanodes;

// Everything one SV_Move needs while it walks the area tree.
struct trace_clip_t {
    float sweep_mins[3], sweep_maxs[3];  // the box swept by the whole move
    const float *mins, *maxs;            // the mover's box
    float monster_mins[3], monster_maxs[3];  // the mover's box as monsters see it
    const float *start, *end;
    trace_t trace;  // the nearest hit so far
    int type;
    edict_t *pass_entity;  // the mover: never clipped against
};

static edict_t *EdictFromArea(link_t *l) { return STRUCT_FROM_LINK(l, edict_t, area); }

// What the checks below refuse comes from data: a program that wrote solid,
// movetype or model_index without relinking, or a map whose clip nodes lead
// outside the hull. Neither may end the engine: a builtin that runs into it
// (a trace, a walk, a drop to the floor) is the program's run error; physics
// and the engine's own traces end the game (PR_DataError).

// The signed distance of p from a plane; off-axis planes sum in the order the
// hulls were built to, so every caller agrees on which side a point lies.
static inline float PlaneDiff(const bsp_plane_t *plane, const float p[3]) {
    if (plane->type < 3) return p[plane->type] - plane->dist;
    return (p[0] * plane->normal[0] + p[1] * plane->normal[1]) - plane->dist + p[2] * plane->normal[2];
}

// ---------------------------------------------------------------- box hull

// One axis-aligned box as a six-node hull: each node cuts away the outside
// of one face, and whatever survives all six is solid.
static bsp_hull_t box_hull;
static bsp_clipnode_t box_clipnodes[6];
static bsp_plane_t box_planes[6];

static void SV_BuildBoxHull() {
    box_hull.clipnodes = box_clipnodes;
    box_hull.planes = box_planes;
    box_hull.firstclipnode = 0;
    box_hull.lastclipnode = 5;
    for (int i = 0; i < 6; i++) {
        box_clipnodes[i].planenum = i;
        int side = i & 1;
        box_clipnodes[i].children[side] = CONTENTS_EMPTY;
        box_clipnodes[i].children[side ^ 1] = int16_t(i != 5 ? i + 1 : CONTENTS_SOLID);

        bsp_plane_t *p = &box_planes[i];
        memset(p, 0, sizeof(*p));
        p->type = byte(i >> 1);
        p->normal[i >> 1] = 1;
    }
}

static const bsp_hull_t *SV_BoxHullForBounds(const float mins[3], const float maxs[3]) {
    box_planes[0].dist = maxs[0];
    box_planes[1].dist = mins[0];
    box_planes[2].dist = maxs[1];
    box_planes[3].dist = mins[1];
    box_planes[4].dist = maxs[2];
    box_planes[5].dist = mins[2];
    return &box_hull;
}

// The loaded model an entity's model_index names; null for an index outside
// the table (the program writes that field) or an empty slot.
static model_t *EntityModel(const edict_t *ent) {
    int index = PR_TruncToInt(ent->v.model_index);
    if (index < 0 || index >= MAX_MODELS) return nullptr;
    return sv.models[index];
}

// The hull that stands for ent when a box mins..maxs moves against it, and
// the offset from world coordinates into that hull's.
static const bsp_hull_t *SV_SelectEntityHull(edict_t *ent, const float mins[3], const float maxs[3],
                                             float offset[3]) {
    if (ent->v.solid == SOLID_BSP) {
        if (ent->v.movetype != MOVETYPE_PUSH) PR_DataError("SOLID_BSP without MOVETYPE_PUSH");
        const model_t *model = EntityModel(ent);
        if (!model || model->kind != MOD_BRUSH) PR_DataError("MOVETYPE_PUSH with a non bsp model");

        float size = maxs[0] - mins[0];
        const bsp_hull_t *hull;
        if (size < 3) hull = &model->hulls[0];
        else if (size <= 32) hull = &model->hulls[1];
        else hull = &model->hulls[2];
        for (int i = 0; i < 3; i++) offset[i] = hull->clipmins[i] - mins[i] + ent->v.origin[i];
        return hull;
    }

    float hull_mins[3], hull_maxs[3];
    VectorSubtract(ent->v.mins, maxs, hull_mins);
    VectorSubtract(ent->v.maxs, mins, hull_maxs);
    VectorCopy(ent->v.origin, offset);
    return SV_BoxHullForBounds(hull_mins, hull_maxs);
}

// --------------------------------------------------------------- area tree

static area_node_t *SV_SplitAreaNode(int depth, const float mins[3], const float maxs[3]) {
    area_node_t *node = &sv_areanodes[sv_numareanodes++];
    Link_Clear(&node->trigger_list);
    Link_Clear(&node->solid_list);
    if (depth == AREA_DEPTH) {
        node->axis = -1;
        node->children[0] = node->children[1] = nullptr;
        return node;
    }

    int axis = (maxs[0] - mins[0]) > (maxs[1] - mins[1]) ? 0 : 1;
    node->axis = axis;
    node->dist = 0.5f * (maxs[axis] + mins[axis]);

    float upper_mins[3], lower_maxs[3];
    VectorCopy(mins, upper_mins);
    VectorCopy(maxs, lower_maxs);
    upper_mins[axis] = lower_maxs[axis] = node->dist;
    node->children[0] = SV_SplitAreaNode(depth + 1, upper_mins, maxs);
    node->children[1] = SV_SplitAreaNode(depth + 1, mins, lower_maxs);
    return node;
}

void SV_ClearWorld() {
    SV_BuildBoxHull();
    memset(sv_areanodes, 0, sizeof(sv_areanodes));
    sv_numareanodes = 0;
    SV_SplitAreaNode(0, sv.worldmodel->mins, sv.worldmodel->maxs);
}

void SV_UnlinkEdict(edict_t *ent) {
    if (!ent->area.prev) return;
    Link_Remove(&ent->area);
    ent->area.prev = ent->area.next = nullptr;
}

// Touching faces count: only a gap on some axis keeps two boxes apart.
static bool AbsBoxesOverlap(const edict_t *a, const edict_t *b) {
    for (int i = 0; i < 3; i++)
        if (a->v.abs_mins[i] > b->v.abs_maxs[i] || a->v.abs_maxs[i] < b->v.abs_mins[i]) return false;
    return true;
}

// Triggers found by one tree walk. They are all gathered before the first
// touch function runs: a touch may free, move or re-purpose any of them,
// including the next one a live walk would step to.
struct touch_list_t {
    int count;
    edict_t *ents[MAX_EDICTS];  // an entity sits in one node list only, so no repeats
};

static void CollectTouchedTriggers(edict_t *ent, area_node_t *node, touch_list_t *list) {
    for (link_t *l = node->trigger_list.next; l != &node->trigger_list; l = l->next) {
        edict_t *touch = EdictFromArea(l);
        if (touch == ent) continue;
        if (!touch->v.touch_fn || touch->v.solid != SOLID_TRIGGER) continue;
        if (!AbsBoxesOverlap(ent, touch)) continue;
        if (list->count < MAX_EDICTS) list->ents[list->count++] = touch;
    }
    if (node->axis == -1) return;
    if (ent->v.abs_maxs[node->axis] > node->dist) CollectTouchedTriggers(ent, node->children[0], list);
    if (ent->v.abs_mins[node->axis] < node->dist) CollectTouchedTriggers(ent, node->children[1], list);
}

static void SV_TouchTriggers(edict_t *ent, area_node_t *node) {
    touch_list_t list;
    list.count = 0;
    CollectTouchedTriggers(ent, node, &list);

    for (int i = 0; i < list.count; i++) {
        edict_t *touch = list.ents[i];
        // Earlier touches may have freed it, turned it into something else or
        // moved either box apart.
        if (touch->free || touch->v.solid != SOLID_TRIGGER || !touch->v.touch_fn) continue;
        if (!AbsBoxesOverlap(ent, touch)) continue;

        prog_entity_t old_self = pr_global_struct->self_entity;
        prog_entity_t old_other = pr_global_struct->other_entity;
        pr_global_struct->self_entity = EDICT_TO_PROG(touch);
        pr_global_struct->other_entity = EDICT_TO_PROG(ent);
        pr_global_struct->server_time = float(sv.time);
        PR_ExecuteProgram(touch->v.touch_fn);
        pr_global_struct->self_entity = old_self;
        pr_global_struct->other_entity = old_other;
    }
}

// Leaf k + 1 of the map answers to bit k of a visibility row; a leaf that has
// no bit there (a damaged map) is left out rather than recorded past the row.
static void SV_CollectLeafs(edict_t *ent, bsp_node_t *node) {
    if (node->contents < 0) {
        if (node->contents == CONTENTS_SOLID || ent->leaf_count == MAX_ENT_LEAFS) return;
        ptrdiff_t index = reinterpret_cast<bsp_leaf_t *>(node) - sv.worldmodel->leaves - 1;
        if (index < 0 || index >= sv.worldmodel->numleaves) return;
        ent->leaf_indices[ent->leaf_count++] = int16_t(index);
        return;
    }

    const bsp_plane_t *plane = node->plane;
    int sides;
    if (plane->type < 3) {
        if (plane->dist <= ent->v.abs_mins[plane->type]) sides = 1;
        else if (plane->dist >= ent->v.abs_maxs[plane->type]) sides = 2;
        else sides = 3;
    } else {
        sides = BoxOnPlaneSide(ent->v.abs_mins, ent->v.abs_maxs, plane);
    }
    if (sides & 1) SV_CollectLeafs(ent, node->children[0]);
    if (sides & 2) SV_CollectLeafs(ent, node->children[1]);
}

void SV_LinkEdict(edict_t *ent, int touch_triggers) {
    if (ent->area.prev) SV_UnlinkEdict(ent);
    if (ent == sv.edicts || ent->free) return;

    VectorAdd(ent->v.origin, ent->v.mins, ent->v.abs_mins);
    VectorAdd(ent->v.origin, ent->v.maxs, ent->v.abs_maxs);
    // Items are picked up from a little way off, but only at the height of
    // the player's box.
    if (ED_Flags(ent) & FL_ITEM) {
        ent->v.abs_mins[0] -= 15;
        ent->v.abs_mins[1] -= 15;
        ent->v.abs_maxs[0] += 15;
        ent->v.abs_maxs[1] += 15;
    } else {
        for (int i = 0; i < 3; i++) {
            ent->v.abs_mins[i] -= 1;
            ent->v.abs_maxs[i] += 1;
        }
    }

    ent->leaf_count = 0;
    if (ent->v.model_index && sv.worldmodel) SV_CollectLeafs(ent, sv.worldmodel->nodes);

    if (ent->v.solid == SOLID_NOT || !sv_numareanodes) return;

    area_node_t *node = sv_areanodes;
    while (node->axis != -1) {
        if (ent->v.abs_mins[node->axis] > node->dist) node = node->children[0];
        else if (ent->v.abs_maxs[node->axis] < node->dist) node = node->children[1];
        else break;
    }
    Link_InsertBefore(&ent->area, ent->v.solid == SOLID_TRIGGER ? &node->trigger_list : &node->solid_list);

    if (touch_triggers) SV_TouchTriggers(ent, sv_areanodes);
}

// ---------------------------------------------------------- point contents

int SV_HullPointContents(const bsp_hull_t *hull, int num, const float point[3]) {
    while (num >= 0) {
        if (num < hull->firstclipnode || num > hull->lastclipnode)
            PR_DataError("SV_HullPointContents: bad node number");
        const bsp_clipnode_t *node = &hull->clipnodes[num];
        num = node->children[PlaneDiff(&hull->planes[node->planenum], point) < 0 ? 1 : 0];
    }
    return num;
}

int SV_RawPointContents(const float point[3]) {
    const bsp_hull_t *hull = &sv.worldmodel->hulls[0];
    return SV_HullPointContents(hull, hull->firstclipnode, point);
}

int SV_PointContents(const float point[3]) {
    int contents = SV_RawPointContents(point);
    if (contents <= CONTENTS_CURRENT_0 && contents >= CONTENTS_CURRENT_DOWN) contents = CONTENTS_WATER;
    return contents;
}

// ------------------------------------------------------------------ traces

int SV_RecursiveHullCheck(const bsp_hull_t *hull, int num, float p1f, float p2f, const float p1[3],
                          const float p2[3], trace_t *trace) {
    if (num < 0) {
        if (num != CONTENTS_SOLID) {
            trace->all_solid = 0;
            if (num == CONTENTS_EMPTY) trace->in_open = 1;
            else trace->in_water = 1;
        } else {
            trace->start_solid = 1;
        }
        return 1;
    }
    if (num < hull->firstclipnode || num > hull->lastclipnode) PR_DataError("SV_RecursiveHullCheck: bad node number");

    const bsp_clipnode_t *node = &hull->clipnodes[num];
    const bsp_plane_t *plane = &hull->planes[node->planenum];
    float t1 = PlaneDiff(plane, p1);
    float t2 = PlaneDiff(plane, p2);
    if (t1 >= 0 && t2 >= 0) return SV_RecursiveHullCheck(hull, node->children[0], p1f, p2f, p1, p2, trace);
    if (t1 < 0 && t2 < 0) return SV_RecursiveHullCheck(hull, node->children[1], p1f, p2f, p1, p2, trace);

    // Cross the plane a little early, so the point kept is on the near side.
    float frac = t1 < 0 ? (t1 + TRACE_EPSILON) / (t1 - t2) : (t1 - TRACE_EPSILON) / (t1 - t2);
    if (!(frac >= 0)) frac = 0;  // also a NaN from a point that is not a number
    if (frac > 1) frac = 1;
    float midf = p1f + (p2f - p1f) * frac;
    float mid[3];
    for (int i = 0; i < 3; i++) mid[i] = p1[i] + frac * (p2[i] - p1[i]);
    int side = t1 < 0;

    if (!SV_RecursiveHullCheck(hull, node->children[side], p1f, midf, p1, mid, trace)) return 0;
    if (SV_HullPointContents(hull, node->children[side ^ 1], mid) != CONTENTS_SOLID)
        return SV_RecursiveHullCheck(hull, node->children[side ^ 1], midf, p2f, mid, p2, trace);

    // The far side is solid: this plane stops the move.
    if (trace->all_solid) return 0;
    if (!side) {
        VectorCopy(plane->normal, trace->plane_normal);
        trace->plane_dist = plane->dist;
    } else {
        VectorNegate(plane->normal, trace->plane_normal);
        trace->plane_dist = -plane->dist;
    }

    // Rounding may have put mid inside; back along the move until it is out.
    while (SV_HullPointContents(hull, hull->firstclipnode, mid) == CONTENTS_SOLID) {
        frac -= 0.1f;
        if (!(frac >= 0)) {
            trace->fraction = midf;
            VectorCopy(mid, trace->end_pos);
            Con_DPrintf("backup past 0\n");
            return 0;
        }
        midf = p1f + (p2f - p1f) * frac;
        for (int i = 0; i < 3; i++) mid[i] = p1[i] + frac * (p2[i] - p1[i]);
    }
    trace->fraction = midf;
    VectorCopy(mid, trace->end_pos);
    return 0;
}

static trace_t SV_TraceAgainstEntity(edict_t *ent, const float start[3], const float mins[3],
                                     const float maxs[3], const float end[3]) {
    trace_t trace;
    memset(&trace, 0, sizeof(trace));
    trace.all_solid = 1;
    trace.fraction = 1;
    VectorCopy(end, trace.end_pos);

    float offset[3], start_local[3], end_local[3];
    const bsp_hull_t *hull = SV_SelectEntityHull(ent, mins, maxs, offset);
    VectorSubtract(start, offset, start_local);
    VectorSubtract(end, offset, end_local);
    SV_RecursiveHullCheck(hull, hull->firstclipnode, 0, 1, start_local, end_local, &trace);

    if (trace.fraction != 1) VectorAdd(trace.end_pos, offset, trace.end_pos);
    if (trace.fraction < 1 || trace.start_solid) trace.ent = ent;
    return trace;
}

static void SV_TraceAgainstAreaNode(area_node_t *node, trace_clip_t *clip) {
    link_t *next;
    for (link_t *l = node->solid_list.next; l != &node->solid_list; l = next) {
        next = l->next;
        edict_t *touch = EdictFromArea(l);
        if (touch->v.solid == SOLID_NOT || touch == clip->pass_entity) continue;
        if (touch->v.solid == SOLID_TRIGGER) PR_DataError("Trigger in clipping list");
        if (clip->type == TRACE_NOMONSTERS && touch->v.solid != SOLID_BSP) continue;

        if (clip->sweep_mins[0] > touch->v.abs_maxs[0] || clip->sweep_mins[1] > touch->v.abs_maxs[1] ||
            clip->sweep_mins[2] > touch->v.abs_maxs[2] || clip->sweep_maxs[0] < touch->v.abs_mins[0] ||
            clip->sweep_maxs[1] < touch->v.abs_mins[1] || clip->sweep_maxs[2] < touch->v.abs_mins[2])
            continue;

        edict_t *pass = clip->pass_entity;
        // A point never hits another point.
        if (pass && pass->v.size[0] && !touch->v.size[0]) continue;
        if (clip->trace.all_solid) return;
        // Missiles pass their shooter, and the shooter its missiles.
        if (pass && (touch->v.owner == EDICT_TO_PROG(pass) || pass->v.owner == EDICT_TO_PROG(touch))) continue;

        trace_t trace;
        if (ED_Flags(touch) & FL_MONSTER)
            trace = SV_TraceAgainstEntity(touch, clip->start, clip->monster_mins, clip->monster_maxs, clip->end);
        else
            trace = SV_TraceAgainstEntity(touch, clip->start, clip->mins, clip->maxs, clip->end);

        if (trace.all_solid || trace.start_solid || trace.fraction < clip->trace.fraction) {
            trace.ent = touch;
            int was_start_solid = clip->trace.start_solid;
            clip->trace = trace;
            if (was_start_solid) clip->trace.start_solid = 1;
        }
    }

    if (node->axis == -1 || clip->trace.all_solid) return;
    if (clip->sweep_maxs[node->axis] > node->dist) SV_TraceAgainstAreaNode(node->children[0], clip);
    if (clip->trace.all_solid) return;
    if (clip->sweep_mins[node->axis] < node->dist) SV_TraceAgainstAreaNode(node->children[1], clip);
}

static void SV_SweptBounds(const float start[3], const float mins[3], const float maxs[3], const float end[3],
                           float sweep_mins[3], float sweep_maxs[3]) {
    for (int i = 0; i < 3; i++) {
        if (end[i] > start[i]) {
            sweep_mins[i] = start[i] + mins[i] - 1;
            sweep_maxs[i] = end[i] + maxs[i] + 1;
        } else {
            sweep_mins[i] = end[i] + mins[i] - 1;
            sweep_maxs[i] = start[i] + maxs[i] + 1;
        }
    }
}

trace_t SV_Move(const float start[3], const float mins[3], const float maxs[3], const float end[3], int type,
                edict_t *pass_entity) {
    trace_clip_t clip;
    clip.trace = SV_TraceAgainstEntity(sv.edicts, start, mins, maxs, end);
    clip.start = start;
    clip.end = end;
    clip.mins = mins;
    clip.maxs = maxs;
    clip.type = type;
    clip.pass_entity = pass_entity;

    if (type == TRACE_MISSILE) {
        for (int i = 0; i < 3; i++) {
            clip.monster_mins[i] = -15;
            clip.monster_maxs[i] = 15;
        }
    } else {
        VectorCopy(mins, clip.monster_mins);
        VectorCopy(maxs, clip.monster_maxs);
    }
    SV_SweptBounds(start, clip.monster_mins, clip.monster_maxs, end, clip.sweep_mins, clip.sweep_maxs);

    if (sv_numareanodes) SV_TraceAgainstAreaNode(sv_areanodes, &clip);
    return clip.trace;
}

edict_t *SV_TestEntityPosition(edict_t *ent) {
    trace_t trace = SV_Move(ent->v.origin, ent->v.mins, ent->v.maxs, ent->v.origin, TRACE_NORMAL, ent);
    return trace.start_solid ? sv.edicts : nullptr;
}
