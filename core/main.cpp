// Process entry: the engine's one memory block and the endless frame loop.
#include <SDL.h>
#include <cstdlib>

#include "core/common.h"
#include "core/host.h"
#include "core/sys.h"

int main(int argc, char **argv) {
    host_parms_t parms = {};
    parms.mem_size = HOST_MEMORY_SIZE;
    parms.mem_base = malloc(parms.mem_size);
    parms.base_dir = ".";

    COM_InitArgv(argc, const_cast<const char **>(argv));
    parms.argc = com_argc;
    parms.argv = com_argv;

    Sys_RedirectStdio();
    if (!parms.mem_base) Sys_Error("Couldn't allocate %i bytes of memory", parms.mem_size);
    Host_Init(&parms);

    // The single-precision 0.1 lets the first frame see about a tenth of a second.
    double oldtime = Sys_FloatTime() - double(0.1f);
    for (;;) {
        double time = Host_PaceMainLoop(Sys_FloatTime(), &oldtime);
        if (time < 0) {
            SDL_Delay(1);
            continue;
        }
        Host_Frame(float(time));
    }
}
