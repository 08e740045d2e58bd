/*
 * Builds test maps and loads one as the server's world around a bound game program. A map spec is
 * compiled to file bytes and passed to the byte-taking Start, where the program is bound before
 * the map is loaded.
 */
#include "support/world_env.h"

#include "core/host.h"

model_t *WorldScratch::Start(const BspMapSpec &map, const ProgsBuilder &progs, int maxclients) {
    return Start(BspBuild(map), progs, maxclients);
}

model_t *WorldScratch::Start(const std::vector<uint8_t> &map_file, const ProgsBuilder &progs, int maxclients) {
    VmEnv_Load(progs, maxclients);
    // The flag is static because the variables belong to the process, so a second scratch must not
    // register them again.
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

BspData WorldEnv_MisdirectedHulls(const BspMapSpec &map, float front[3]) {
    BspData d = BspCompile(map);
    bsp_disk_submodel_t &world = d.submodels.at(0);
    const int door_root = d.submodels.at(1).headnode[0];
    d.nodes.at(size_t(door_root)).children[0] = 0;
    world.headnode[0] = door_root;
    const int hull2 = world.headnode[2];
    bsp_disk_clipnode_t &root2 = d.clipnodes.at(size_t(hull2));
    // Hull 1's old root is stored here before the next line overwrites it.
    root2.children[0] = root2.children[1] = int16_t(world.headnode[1]);
    world.headnode[1] = hull2;

    const bsp_disk_plane_t &plane = d.planes.at(size_t(d.nodes[size_t(door_root)].planenum));
    // For a unit normal this point lies 8 units in front of the plane.
    for (int i = 0; i < 3; i++) front[i] = plane.normal[i] * (plane.dist + 8);
    return d;
}
