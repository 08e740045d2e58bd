#include "support/world_env.h"

#include "core/host.h"

model_t *WorldScratch::Start(const BspMapSpec &map, const ProgsBuilder &progs, int maxclients) {
    return Start(BspBuild(map), progs, maxclients);
}

model_t *WorldScratch::Start(const std::vector<uint8_t> &map_file, const ProgsBuilder &progs, int maxclients) {
    VmEnv_Load(progs, maxclients);
    static bool server_variables = false;
    if (!server_variables) {
        SV_Init();
        server_variables = true;
    }
    host_frametime = 0.1;
    Put("maps/test.bsp", map_file);
    return WorldLevel_Start("maps/test.bsp");
}

BspMapSpec StepRoom() {
    BspMapSpec m = BspBoxRoom();
    BspBrush low, high;
    low.box = {{160, 0, 0}, {256, 128, 18}};
    high.box = {{160, 128, 0}, {256, 256, 19}};
    m.brushes.push_back(low);
    m.brushes.push_back(high);
    return m;
}
