// Runs built game programs inside a test process: the core brought up as at
// start-up, the program bound on the hunk as a level spawn does it, the entity
// records, and Host_Error caught at an abort point of the test's own.
#pragma once

#include <string>

#include "lib/progs_builder.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/progs.h"

// Core memory, commands, byte order and the VM's commands and variables;
// once per process. Afterwards host_initialized is set, so Host_Error jumps
// back instead of exiting.
void VmEnv_Init();

// Binds the program as PR_LoadProgs would and sets up a level: 600 records,
// sv.num_edicts = maxclients + 1, the world in use, state SS_LOADING.
void VmEnv_Load(const ProgsBuilder &builder, int maxclients = 1);

// Runs PR_ExecuteProgram(fn); false when a Host_Error ended it.
bool VmEnv_Execute(func_t fn);

// Runs body; false when a Host_Error ended it. Console output meanwhile is
// appended to *output when given.
bool VmEnv_Catch(void (*body)(void *), void *context, std::string *output = nullptr);

// What the console printed while fn ran, and whether it completed.
struct VmRun {
    bool completed;
    std::string output;
};
VmRun VmEnv_Run(func_t fn);

inline float VmEnv_Float(int word) { return pr_globals[word]; }
inline int32_t VmEnv_Int(int word) { return G_INT(word); }
