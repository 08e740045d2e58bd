// Puts a compiled map in place as the server's level, the way a level spawn
// does: the map and its inline models in the server's model table, the
// collision world, and the world entity as a brush pusher. Header-only so
// that the benchmarks share it without the test framework.
#pragma once

#include <cstring>

#include "core/common.h"
#include "core/filesys.h"
#include "models/model.h"
#include "server/edict.h"
#include "server/server.h"
#include "server/world.h"

// The level's records must exist (VmLevel_Start); the map file must be on
// the search path.
inline model_t *WorldLevel_Start(const char *map_name) {
    model_t *map = Mod_ForName(map_name, 1);
    sv.worldmodel = map;
    sv.models[1] = map;
    for (int i = 1; i < map->numsubmodels && 1 + i < MAX_MODELS; i++) sv.models[1 + i] = Mod_ForName(va("*%i", i), 0);
    SV_ClearWorld();

    edict_t *world = sv.edicts;
    world->free = 0;
    world->v.model_index = 1;
    world->v.solid = SOLID_BSP;
    world->v.movetype = MOVETYPE_PUSH;
    return map;
}

// A new entity with the box mins..maxs at origin, linked without touches.
inline edict_t *WorldLevel_Spawn(const float origin[3], const float mins[3], const float maxs[3], int solid,
                                 int movetype = MOVETYPE_NONE) {
    edict_t *e = ED_Alloc();
    VectorCopy(origin, e->v.origin);
    VectorCopy(mins, e->v.mins);
    VectorCopy(maxs, e->v.maxs);
    VectorSubtract(maxs, mins, e->v.size);
    e->v.solid = float(solid);
    e->v.movetype = float(movetype);
    SV_LinkEdict(e, 0);
    return e;
}

// Puts a directory at the head of the search path without the file system's
// start-up, for programs (the benchmarks) that bring up only the core.
inline void WorldLevel_AddSearchDir(const char *dir) {
    static search_path_t path;
    K_strncpy(path.filename, dir, sizeof(path.filename) - 1);
    path.pack = nullptr;
    path.next = search_paths;
    search_paths = &path;
}

// ---------------------------------------------------------- benchmarks
// Programs that run several levels in one process (the benchmarks) start
// each one afresh: the hunk back to the mark taken on the first call, the
// model table told to reload, then the program and the map.

#include <cstdlib>
#include <string>
#include <vector>

#include "core/zone.h"
#include "lib/bytes.h"
#include "lib/progs_builder.h"
#include "support/vm_level.h"

// Writes the map file into a scratch directory at the head of the search path.
inline void WorldLevel_PutMap(const std::string &name, const std::vector<uint8_t> &bytes) {
    static std::string dir;
    if (dir.empty()) {
        char templ[] = "/tmp/korva-world-XXXXXX";
        dir = mkdtemp(templ);
        WorldLevel_AddSearchDir(dir.c_str());
    }
    WriteFileBytes(dir + "/" + name, bytes);
}

inline model_t *WorldLevel_Restart(const ProgsBuilder &progs, const char *map_name, int maxclients = 1) {
    static int mark = -1;
    if (mark < 0) mark = Hunk_LowMark();
    Hunk_FreeToLowMark(mark);
    Mod_ClearAll();
    VmLevel_Start(progs.build(), maxclients);
    return WorldLevel_Start(map_name);
}
