/*
 * Fills host_parms first, because Memory_Init takes its block and size from there; a static flag
 * makes every later call return at once.
 */
#include "bench_env.h"

#include <cstdlib>

#include "core/cmd.h"
#include "core/common.h"
#include "core/host.h"
#include "core/zone.h"

void BenchEnv_Init() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    static const char *argv[] = {"korva_bench"};
    host_parms = host_parms_t{};
    host_parms.base_dir = ".";
    host_parms.mem_size = HOST_MEMORY_SIZE;
    host_parms.mem_base = malloc((size_t)HOST_MEMORY_SIZE);
    if (!host_parms.mem_base) abort();
    COM_InitArgv(1, argv);
    // Read after COM_InitArgv, so host_parms gets the com_ values rather than the local argv.
    host_parms.argc = com_argc;
    host_parms.argv = com_argv;
    COM_InstallByteOrder();
    Memory_Init(host_parms.mem_base, host_parms.mem_size);
    Cbuf_Init();
    Cmd_Init();
}
