// The collision world: the area tree that entities are linked into, trigger
// touches, point contents and hull traces against the map and the entities.
#pragma once

#include "core/common.h"
#include "core/mathlib.h"
#include "models/bspfile.h"  // the CONTENTS_ values that point contents report

struct edict_t;
struct bsp_hull_t;

// A trace stops this far short of the plane it hits, so the end point lies
// on the open side whatever the rounding.
constexpr float TRACE_EPSILON = 0.03125f;

// What a trace clips against.
constexpr int TRACE_NORMAL = 0;
constexpr int TRACE_NOMONSTERS = 1;  // only brush entities (and the map)
constexpr int TRACE_MISSILE = 2;     // monsters are met as 30-unit cubes

struct trace_t {
    int32_t all_solid;    // the whole move lay inside solid
    int32_t start_solid;  // it started inside solid
    int32_t in_open;      // some part of it crossed empty space
    int32_t in_water;     // some part of it crossed liquid
    float fraction;       // 0..1 of the move completed
    float end_pos[3];
    float plane_normal[3];  // of the plane hit, facing the mover
    float plane_dist;
    edict_t *ent;  // what was hit; null when nothing was
};

// The area tree: 31 nodes to depth 4 splitting the map's box on x or y; an
// entity sits in the deepest node whose box holds it whole.
constexpr int AREA_DEPTH = 4;
constexpr int AREA_NODES = 32;

struct area_node_t {
    int32_t axis;  // 0 = x, 1 = y, -1 = leaf of the tree
    float dist;
    area_node_t *children[2];  // child 0 holds the side above dist
    link_t trigger_list;       // SOLID_TRIGGER entities linked here
    link_t solid_list;         // every other linked entity
};

// Rebuilt by SV_ClearWorld at each level spawn; read by tests and tools.
extern area_node_t sv_areanodes[AREA_NODES];
extern int sv_numareanodes;

// Builds the box hull and the area tree over the world model's box; every
// node list starts empty. The map must be in sv.worldmodel.
void SV_ClearWorld();
void SV_UnlinkEdict(edict_t *ent);
// Recomputes the absolute box and the leaf list and links the entity into the
// area tree; with touch_triggers the touch functions of the triggers it now
// overlaps run.
void SV_LinkEdict(edict_t *ent, int touch_triggers);

// Contents of the map at a point; moving water is reported as water.
int SV_PointContents(const float point[3]);
int SV_RawPointContents(const float point[3]);
int SV_HullPointContents(const bsp_hull_t *hull, int num, const float point[3]);

// Traces the line p1..p2 (fractions p1f..p2f of the whole move) through a
// hull from node num. 0 when the move was stopped (fraction, end and plane
// are then set), 1 when this part was passed.
int SV_RecursiveHullCheck(const bsp_hull_t *hull, int num, float p1f, float p2f, const float p1[3],
                          const float p2[3], trace_t *trace);

// Moves the box mins..maxs from start to end against the map and every solid
// entity except pass_entity (null: none).
trace_t SV_Move(const float start[3], const float mins[3], const float maxs[3], const float end[3], int type,
                edict_t *pass_entity);
// The world entity when the entity's box at its origin starts inside
// something, else null.
edict_t *SV_TestEntityPosition(edict_t *ent);

// ----------------------------------------------------------- monster movement
// Monsters are stepped by the game program, one step per think (builtins 32
// and 67); these move them through the collision world.

constexpr float STEP_HEIGHT = 18;  // walkers climb ledges up to this high

// Tries to move ent by move: walkers step up and down and keep their feet on
// ground, fliers and swimmers follow their enemy's height. 1 when it moved
// (then linked with touches when relink is set).
int SV_movestep(edict_t *ent, float move[3], int relink);
// 1 when ent's box stands on ground that holds it.
int SV_CheckBottom(edict_t *ent);
// Sets ideal_yaw, turns self toward it and steps dist along yaw.
int SV_StepAlongYaw(edict_t *ent, float yaw, float dist);
// Looks for a heading in 45-degree steps that gets actor nearer goal and steps along it.
void SV_PickChaseDirection(edict_t *actor, edict_t *goal, float dist);
// 1 when the boxes lie within dist of each other on all three axes.
int SV_GoalInReach(edict_t *ent, edict_t *goal, float dist);
void SV_MarkPartialGround(edict_t *ent);
// Builtin 67: one step of self toward its goal entity.
void PF_monster_goal_step();
// Builtin 49 (with the other builtins): turns self toward its ideal_yaw by at
// most its yaw_speed.
void PF_turn_toward_ideal_yaw();
