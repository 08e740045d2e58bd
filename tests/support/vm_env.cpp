#include "support/vm_env.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/host.h"
#include "core/zone.h"
#include "server/server.h"

// The hunk low mark after start-up; every load releases the previous level.
static int level_mark;

void VmEnv_Init() {
    static bool initialized = false;
    if (initialized) return;
    initialized = true;

    static const char *argv[] = {"korva_tests"};
    host_parms = host_parms_t{};
    host_parms.base_dir = ".";
    host_parms.mem_size = HOST_MEMORY_SIZE;
    host_parms.mem_base = malloc(size_t(host_parms.mem_size));
    if (!host_parms.mem_base) abort();
    COM_InitArgv(1, argv);
    host_parms.argc = com_argc;
    host_parms.argv = com_argv;
    COM_InstallByteOrder();
    Memory_Init(host_parms.mem_base, host_parms.mem_size);
    Cbuf_Init();
    Cmd_Init();
    PR_Init();
    // A client that is not connected: Host_Error then returns to the abort point.
    cls.conn_state = CONN_DISCONNECTED;
    host_initialized = 1;
    level_mark = Hunk_LowMark();
}

void VmEnv_Load(const ProgsBuilder &builder, int maxclients) {
    VmEnv_Init();
    Hunk_FreeToLowMark(level_mark);
    std::vector<uint8_t> file = builder.build();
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

bool VmEnv_Catch(void (*body)(void *), void *context, std::string *output) {
    if (output) testing::internal::CaptureStdout();
    // volatile: the flag must survive the longjmp back into this frame.
    volatile bool completed = false;
    if (!setjmp(host_abort_point)) {
        body(context);
        completed = true;
    }
    if (output) {
        fflush(stdout);
        *output += testing::internal::GetCapturedStdout();
    }
    return completed;
}

static void ExecuteBody(void *context) { PR_ExecuteProgram(*static_cast<func_t *>(context)); }

bool VmEnv_Execute(func_t fn) { return VmEnv_Catch(ExecuteBody, &fn); }

VmRun VmEnv_Run(func_t fn) {
    VmRun run;
    run.completed = VmEnv_Catch(ExecuteBody, &fn, &run.output);
    return run;
}
