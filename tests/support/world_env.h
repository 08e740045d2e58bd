// A level for collision, physics and monster-movement tests: a map compiled
// by the project's level writer, loaded as the server's world, around a built
// game program.
#pragma once

#include <array>

#include "lib/bsp.h"
#include "support/model_env.h"
#include "support/vm_env.h"
#include "support/world_level.h"

struct WorldScratch : ModelScratch {
    // Binds the program, then writes the map as "maps/test.bsp" and loads it
    // as the level, with the server's variables registered and a frame of
    // 0.1 s. One level per test process.
    model_t *Start(const BspMapSpec &map, const ProgsBuilder &progs = ProgsBuilder(), int maxclients = 1);
    // The same for a map already written (a compiled map changed by the test).
    model_t *Start(const std::vector<uint8_t> &map_file, const ProgsBuilder &progs = ProgsBuilder(),
                   int maxclients = 1);
};

// The compiled map (which needs an inline model) with the world's hulls
// starting at nodes whose children lead below the hull's first node, which
// the loader accepts (no loop, no node with two parents): hull 0 starts at
// the first inline model's root, whose front child is the world's own root;
// hulls 1 and 2 start at hull 2's root, both of whose children lead to hull
// 1's root. front receives a point in front of hull 0's first plane.
BspData WorldEnv_MisdirectedHulls(const BspMapSpec &map, float front[3]);

// The box room with two blocks on the floor from x 160 to the far wall: 18
// units high over y 0..128, 19 units over y 128..256. Steps for walkers
// coming from the low side.
BspMapSpec StepRoom();

typedef std::array<float, 3> Vec3;

// WorldLevel_Spawn for literal vectors.
inline edict_t *Spawn(Vec3 origin, Vec3 mins, Vec3 maxs, int solid, int movetype = MOVETYPE_NONE) {
    return WorldLevel_Spawn(origin.data(), mins.data(), maxs.data(), solid, movetype);
}
