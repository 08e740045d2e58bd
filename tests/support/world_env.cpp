#include "support/world_env.h"

model_t *WorldScratch::Start(const BspMapSpec &map, const ProgsBuilder &progs, int maxclients) {
    VmEnv_Load(progs, maxclients);
    Put("maps/test.bsp", BspBuild(map));
    return WorldLevel_Start("maps/test.bsp");
}
