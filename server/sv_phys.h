// Physics by move type: one frame of thinks, moves, pushes and client
// physics for every entity of the level (SV_Physics, in server.h), and the
// move routines the frame is made of.
#pragma once

#include "server/world.h"

// Blocked flags of a slide move.
constexpr int BLOCKED_FLOOR = 1;
constexpr int BLOCKED_WALL = 2;  // a wall or a step
constexpr int BLOCKED_STUCK = 3;
constexpr int BLOCKED_CORNER = 7;

// One client's pre-think, movement by move type, link with touches and post-think.
void SV_Physics_client(edict_t *ent, int number);
// Runs SV_Physics_client only for an active client slot (a diagnostic; the
// frame tests the slot itself).
void SV_PhysicsClientIfActive(edict_t *ent, int number);
// Prints "entity in invalid position\n" for every entity found inside something.
void SV_ReportStuckEntities();

// Slides ent along what it hits for time seconds; the BLOCKED_ flags of what
// stopped it. steptrace (may be null) receives the last wall hit.
int SV_FlyMove(edict_t *ent, float time, trace_t *steptrace);
// Moves ent by push with one trace, relinks it with trigger touches and runs
// the touch pair on a hit.
trace_t SV_TraceMoveEntity(edict_t *ent, const float push[3]);
// Runs the think function when due; 0 when the entity freed itself.
int SV_ThinkIfDue(edict_t *ent);
// a's touch with other = b, then b's touch with other = a.
void SV_TouchPair(edict_t *a, edict_t *b);
// out = in without its part into the plane (scaled by overbounce); the
// BLOCKED_ flag the plane stands for.
int SV_ClipToPlane(const float in[3], const float normal[3], float out[3], float overbounce);
void SV_ApplyGravity(edict_t *ent);
// Repairs NaN velocity and origin components and clamps the speed per axis.
void SV_SanitizeVelocity(edict_t *ent);
// Sets the water level (0..3) and type; true when the level is above 1.
int SV_MeasureWaterLevel(edict_t *ent);
