// The renderer's 3-D hot paths on the X display the benchmarks run under:
// a frame of the pillar hall's world surfaces in each drawing path,
// rebuilding lightmaps for a changed style and for a moving dynamic light,
// and drawing alias models. Drawing waits for GL, so frame times are wall
// time of the CPU and Mesa's software rasteriser together; the rebuild
// benchmarks measure the CPU side only.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/view.h"
#include "core/cvar.h"
#include "core/host.h"
#include "gl_bench.h"
#include "lib/alias.h"
#include "lib/bsp.h"
#include "lib/sample_game.h"
#include "models/model.h"
#include "platform/oglw.h"
#include "platform/video.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"
#include "support/core_env.h"

namespace {

constexpr int HALL_GRID = 32;

// A model loaded straight from a file image, without the file system.
model_t *LoadImage(const char *name, std::vector<uint8_t> *image) {
    model_t *mod = Mod_lookupName(name);
    if (!mod->loadneeded) return mod;
    K_strncpy(loadbasename, "rbench", sizeof loadbasename);
    mod->loadneeded = 0;
    loadmodel = mod;
    int length = int(image->size());
    if (!memcmp(image->data(), ALIAS_MAGIC, 4)) Mod_LoadAliasModel(mod, image->data(), length);
    else Mod_LoadBrushModel(mod, image->data(), length);
    return mod;
}

struct Hall {
    model_t *world = nullptr;
    model_t *mesh = nullptr;
    const char *why = nullptr;
};

// The renderer up over the benchmark window with the hall as the client's
// prepared world, the eye in a corner looking along the diagonal.
Hall &TheHall() {
    static Hall hall = []() {
        Hall h;
        if ((h.why = BenchGl_Start())) return h;
        CoreEnv_Init();
        static std::vector<uint8_t> palette = SamplePalette();
        host_basepal = palette.data();
        VID_SetPalette(host_basepal);
        vid.width = vid.height = BENCH_GL_SIZE;
        r_viewportWidth = r_viewportHeight = BENCH_GL_SIZE;
        if (!Cvar_FindVar("r_disabled")) R_Init();
        Mod_Init();
        cls.conn_state = CONN_DISCONNECTED;  // models get their textures
        static std::vector<uint8_t> map = BspBuild(BspPillarHall(HALL_GRID));
        static std::vector<uint8_t> mesh = AliasWrite(AliasLooseTriangles(400));
        h.world = LoadImage("maps/rbhall.bsp", &map);
        h.mesh = LoadImage("progs/rbmesh.mdl", &mesh);
        cl.world_model = h.world;
        cl.precached_models[1] = h.world;
        cl.precached_models[2] = h.mesh;
        R_beginNewMap();
        r_refdef.view_rect = {0, 0, BENCH_GL_SIZE, BENCH_GL_SIZE, 0};
        r_refdef.fov_horizontal = r_refdef.fov_vertical = 90;
        VectorSet(r_refdef.view_origin, 24, 24, 64);
        VectorSet(r_refdef.view_angles, 0, 45, 0);
        return h;
    }();
    return hall;
}

void SetPath(int path) {
    Cvar_Set("r_texture_sort", path == 0 ? "1" : "0");
    Cvar_Set("r_multitexturing", path == 2 ? "1" : "0");
}

// One frame of the world: the walk, the chains and the lightmap pass
// (argument 0), surfaces drawn at once in two passes (1) or on two texture
// units (2).
void BM_WorldFrame(benchmark::State &state) {
    Hall &h = TheHall();
    if (h.why) {
        state.SkipWithError(h.why);
        return;
    }
    SetPath(int(state.range(0)));
    Cvar_Set("r_draw_entities", "0");
    for (auto _ : state) {
        R_setupFrame();
        R_renderView();
        glFinish();
    }
    state.counters["surfaces"] = r_stats.all_total[0];
    state.counters["polygons"] = r_stats.all_total[1];
    state.counters["chains"] = r_stats.texture_chains;
    SetPath(0);
    Cvar_Set("r_draw_entities", "1");
}
BENCHMARK(BM_WorldFrame)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

// The front-to-back walk of the world alone (visible-set and frustum
// culling, marking surfaces, gathering the texture chains), without GL: the
// part of a world frame the CPU spends before the first draw.
void BM_WorldWalk(benchmark::State &state) {
    Hall &h = TheHall();
    if (h.why) {
        state.SkipWithError(h.why);
        return;
    }
    SetPath(0);
    Cvar_Set("r_draw_entities", "0");
    R_setupFrame();
    R_renderView();
    for (auto _ : state) {
        r_framecount++;
        cl_visible_count = 0;
        R_World_drawNode(h.world, h.world->nodes, r_viewOrigin);
    }
    R_Surface_drawTextureChains();
    R_Lightmap_drawChains();
    Cvar_Set("r_draw_entities", "1");
}
BENCHMARK(BM_WorldWalk);

// Every lit surface of the hall rebuilt for a style that changes each time,
// then the dirty rows of every block uploaded.
void BM_LightmapRebuildStyle(benchmark::State &state) {
    Hall &h = TheHall();
    if (h.why) {
        state.SkipWithError(h.why);
        return;
    }
    int rebuilt = 0;
    for (auto _ : state) {
        r_lightstylevalue[0] = r_lightstylevalue[0] == 256 ? 264 : 256;
        for (int i = 0; i < h.world->numsurfaces; i++) R_Lightmap_updateSurface(&h.world->surfaces[i]);
        R_Lightmap_uploadDelayed();
        rebuilt = 0;
        for (int i = 0; i < h.world->numsurfaces; i++) rebuilt += h.world->surfaces[i].lightmap_block != nullptr;
    }
    state.SetItemsProcessed(state.iterations() * rebuilt);
    state.counters["surfaces"] = rebuilt;
    state.counters["blocks"] = lightmap_block_count;
}
BENCHMARK(BM_LightmapRebuildStyle)->UseRealTime();

// A dynamic light of radius 300 moving along a row of pillars: the marking
// walk and the rebuild of the surfaces it reaches (and of those it left).
void BM_LightmapRebuildDynamic(benchmark::State &state) {
    Hall &h = TheHall();
    if (h.why) {
        state.SkipWithError(h.why);
        return;
    }
    dynamic_light_t &light = cl_dynamic_lights[0];
    light.radius = 300;
    light.expire_time = 1e9f;
    float x = 0;
    int marked = 0;
    for (auto _ : state) {
        r_framecount++;
        x = x > HALL_GRID * 128 ? 0 : x + 16;
        VectorSet(light.origin, x, 64, 96);
        R_Light_pushDynamicLights(h.world, h.world->nodes);
        marked = 0;
        for (int i = 0; i < h.world->numsurfaces; i++) {
            bsp_surface_t *s = &h.world->surfaces[i];
            marked += s->dlight_frame == r_framecount;
            R_Lightmap_updateSurface(s);
        }
        R_Lightmap_uploadDelayed();
    }
    light.radius = 0;
    state.counters["marked"] = marked;
}
BENCHMARK(BM_LightmapRebuildDynamic)->UseRealTime();

// 64 meshes of 400 triangles drawn in a row ahead of the eye, with shadows.
void BM_AliasModelDraw(benchmark::State &state) {
    Hall &h = TheHall();
    if (h.why) {
        state.SkipWithError(h.why);
        return;
    }
    static client_entity_t entities[64];
    for (int i = 0; i < 64; i++) {
        entities[i] = client_entity_t{};
        entities[i].model = h.mesh;
        entities[i].colour_map = vid.colorMap;
        VectorSet(entities[i].origin, 200 + 40 * (i % 8), 200 + 40 * float(i / 8), 24);
        entities[i].angles[1] = float(i * 20);
    }
    // The scene's state and frustum, without the world.
    Cvar_Set("r_draw_world", "0");
    R_setupFrame();
    R_renderView();
    for (auto _ : state) {
        for (client_entity_t &e : entities) R_AliasModel_draw(h.world, &e);
        glFinish();
    }
    Cvar_Set("r_draw_world", "1");
    state.SetItemsProcessed(state.iterations() * 64);
    const alias_header_t *header = static_cast<const alias_header_t *>(Mod_Extradata(h.mesh));
    state.counters["triangles"] = 64 * header->numtris;
}
BENCHMARK(BM_AliasModelDraw)->UseRealTime();

}  // namespace
