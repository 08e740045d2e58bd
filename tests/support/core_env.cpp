/*
 * Builds the argument table and memory block first, then starts the core on them; a static flag
 * makes later calls do nothing.
 */
#include "support/core_env.h"

#include <cstdlib>

#include "core/cmd.h"
#include "core/common.h"
#include "core/host.h"
#include "core/zone.h"

namespace {

bool initialized = false;
std::vector<std::string> arg_storage;
std::vector<const char *> arg_pointers;

}  // namespace

void CoreEnv_Init(const std::vector<std::string> &args) {
    if (initialized) return;
    initialized = true;

    // com_argv keeps pointers into these for the life of the process.
    arg_storage.clear();
    // Takes the program name's place at index 0, so the caller's words start at 1.
    arg_storage.push_back("korva_tests");
    arg_storage.insert(arg_storage.end(), args.begin(), args.end());
    arg_pointers.clear();
    // Pointers are taken only once the list is complete, since a growing vector could move its
    // strings and leave them dangling.
    for (const std::string &s : arg_storage) arg_pointers.push_back(s.c_str());

    host_parms = host_parms_t{};
    host_parms.base_dir = ".";
    host_parms.mem_size = HOST_MEMORY_SIZE;
    host_parms.mem_base = malloc((size_t)host_parms.mem_size);
    if (!host_parms.mem_base) abort();

    COM_InitArgv((int)arg_pointers.size(), arg_pointers.data());
    host_parms.argc = com_argc;
    host_parms.argv = com_argv;
    COM_InstallByteOrder();
    Memory_Init(host_parms.mem_base, host_parms.mem_size);
    Cbuf_Init();
    Cmd_Init();
}
