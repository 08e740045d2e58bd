// The collision world: area lists, links and traces.
#pragma once

#include <cstdint>

struct edict_t;

// Trace types of SV_Move.
constexpr int TRACE_NORMAL = 0;
constexpr int TRACE_NOMONSTERS = 1;
constexpr int TRACE_MISSILE = 2;

struct trace_t {
    int32_t all_solid;    // the whole move lay in solid
    int32_t start_solid;  // the move started in solid
    int32_t in_open;
    int32_t in_water;
    float fraction;  // 0..1 of the move completed
    float end_pos[3];
    float plane_normal[3];  // the impact plane
    float plane_dist;
    edict_t *ent;  // what was hit; null when nothing
};

void SV_ClearWorld();
void SV_UnlinkEdict(edict_t *ent);
void SV_LinkEdict(edict_t *ent, int touch_triggers);
int SV_PointContents(const float point[3]);
trace_t SV_Move(const float start[3], const float mins[3], const float maxs[3], const float end[3], int type,
                edict_t *pass_entity);

// ----------------------------------------------------------- monster movement
int SV_movestep(edict_t *ent, float move[3], int relink);
int SV_CheckBottom(edict_t *ent);
// Builtin 67: one step of self toward its goal entity.
void PF_monster_goal_step();
// Builtin 49 (with the other builtins): turns self toward its ideal_yaw by at
// most its yaw_speed.
void PF_turn_toward_ideal_yaw();
