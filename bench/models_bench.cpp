// Models: point lookups and visibility row expansions on a large generated
// level, and the load time of a level of about 10,000 faces.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/filesys.h"
#include "core/host.h"
#include "core/zone.h"
#include "lib/bsp.h"
#include "lib/bytes.h"
#include "models/model.h"
#include "support/core_env.h"

namespace {

constexpr int HALL_GRID = 32;
const char *const HALL = "maps/hall.bsp";

struct Level {
    model_t *model = nullptr;
    int hunk_mark = 0;  // below the level, for reloading it
};

// The file system over a scratch base directory holding the hall, and the
// hall loaded once.
Level &TheLevel() {
    static Level level;
    if (level.model) return level;
    CoreEnv_Init();
    static std::string base;
    char templ[] = "/tmp/korva-bench-XXXXXX";
    base = mkdtemp(templ);
    setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
    WriteFileBytes(base + "/vk1/" + HALL, BspBuild(BspPillarHall(HALL_GRID)));
    host_parms.base_dir = base.c_str();
    COM_Init();
    Mod_Init();
    level.hunk_mark = Hunk_LowMark();
    level.model = Mod_ForName(HALL, 1);
    return level;
}

void BM_PointInLeaf(benchmark::State &state) {
    model_t *m = TheLevel().model;
    // Points spread over the hall, the same sequence every run.
    std::vector<float> points;
    uint32_t r = 12345;
    for (int i = 0; i < 4096 * 3; i++) {
        r = r * 1103515245u + 12345u;
        points.push_back(float(r >> 8 & 0xffff) / 65536.0f * (m->maxs[i % 3] - m->mins[i % 3]) + m->mins[i % 3]);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mod_PointInLeaf(&points[i], m));
        i = (i + 3) % points.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["leaves"] = m->numleaves;
}
BENCHMARK(BM_PointInLeaf);

void BM_LeafPVS(benchmark::State &state) {
    model_t *m = TheLevel().model;
    int leaf = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mod_LeafPVS(&m->leaves[leaf], m));
        leaf = leaf % m->numleaves + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["row_bytes"] = (m->numleaves + 7) / 8;
}
BENCHMARK(BM_LeafPVS);

void BM_LoadLevel(benchmark::State &state) {
    Level &level = TheLevel();
    for (auto _ : state) {
        Hunk_FreeToLowMark(level.hunk_mark);
        Mod_ClearAll();
        benchmark::DoNotOptimize(Mod_ForName(HALL, 1));
    }
    state.counters["faces"] = level.model->numsurfaces;
    state.counters["leaves"] = level.model->numleaves;
}
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMillisecond);

}  // namespace
