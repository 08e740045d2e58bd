// Sets up a level around a built game program the way a level spawn does:
// the file on the hunk, bound by the loader, and the 600 entity records.
// Header-only so that the benchmarks share it without the test framework.
#pragma once

#include <cstring>
#include <vector>

#include "core/zone.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"

inline void VmLevel_Start(const std::vector<uint8_t> &file, int maxclients) {
    byte *data = static_cast<byte *>(Hunk_AllocName(int(file.size()) + 1, "progs"));
    memcpy(data, file.data(), file.size());
    PR_BindProgs(data, int(file.size()));

    memset(&sv, 0, sizeof(sv));
    svs.maxclients = maxclients;
    sv.max_edicts = MAX_EDICTS;
    sv.edicts = static_cast<edict_t *>(Hunk_AllocName(MAX_EDICTS * pr_edict_size, "edicts"));
    sv.num_edicts = maxclients + 1;
    sv.state = SS_LOADING;
    sv.time = 1.0;
}
