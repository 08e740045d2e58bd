#include "support/world_env.h"

#include "core/host.h"

model_t *WorldScratch::Start(const BspMapSpec &map, const ProgsBuilder &progs, int maxclients) {
    VmEnv_Load(progs, maxclients);
    static bool server_variables = false;
    if (!server_variables) {
        SV_Init();
        server_variables = true;
    }
    host_frametime = 0.1;
    Put("maps/test.bsp", BspBuild(map));
    return WorldLevel_Start("maps/test.bsp");
}
