#include "support/vm_env.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "client/client.h"
#include "core/cmd.h"
#include "core/common.h"
#include "core/host.h"
#include "core/zone.h"
#include "server/server.h"
#include "support/core_env.h"
#include "support/vm_level.h"

// The hunk low mark after start-up; every load releases the previous level.
static int level_mark;

void VmEnv_Init() {
    static bool initialized = false;
    if (initialized) return;
    initialized = true;
    CoreEnv_Init();
    PR_Init();
    // A client that is not connected: Host_Error then returns to the abort point.
    cls.conn_state = CONN_DISCONNECTED;
    host_initialized = 1;
    level_mark = Hunk_LowMark();
}

void VmEnv_Load(const ProgsBuilder &builder, int maxclients) {
    VmEnv_Init();
    Hunk_FreeToLowMark(level_mark);
    VmLevel_Start(builder.build(), maxclients);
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
