// The collision world on a generated hall of 12 x 12 pillars: SV_Move traces
// per second, short (32 units) and long (up to 1024 units), in hulls 0, 1 and
// 2 with 100 monsters standing about, and SV_LinkEdict over 500 entities.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "lib/bsp.h"
#include "models/model.h"
#include "server/edict.h"
#include "server/server.h"
#include "server/world.h"
#include "support/core_env.h"
#include "support/world_level.h"

namespace {

constexpr int GRID = 12;  // pillars per side; the hall is GRID x 128 units wide
const char *const MAP = "maps/worldbench.bsp";

// Corridors run between the pillars at x = 128 i, so these points are open
// even in hull 2.
struct Segment {
    float start[3], end[3];
};

uint32_t Next(uint32_t *r) {
    *r = *r * 1103515245u + 12345u;
    return *r >> 8;
}

float Fraction(uint32_t *r) { return float(Next(r) & 0xffff) / 65536.0f; }

void StartLevel(int monsters) {
    static bool written = false;
    CoreEnv_Init();
    if (!written) {
        Mod_Init();
        WorldLevel_PutMap(MAP, BspBuild(BspPillarHall(GRID)));
        written = true;
    }
    WorldLevel_Restart(ProgsBuilder(), MAP);

    uint32_t r = 99;
    const float mins[3] = {-16, -16, -24}, maxs[3] = {16, 16, 40};
    for (int i = 0; i < monsters; i++) {
        float origin[3] = {float(128 * (1 + Next(&r) % (GRID - 1))), 64 + Fraction(&r) * (128 * GRID - 128), 24};
        edict_t *e = WorldLevel_Spawn(origin, mins, maxs, SOLID_SLIDEBOX, MOVETYPE_STEP);
        e->v.flags = FL_MONSTER;
    }
}

std::vector<Segment> Segments(float length) {
    std::vector<Segment> out;
    uint32_t r = 12345;
    for (int i = 0; i < 1024; i++) {
        Segment s;
        s.start[0] = float(128 * (1 + Next(&r) % (GRID - 1)));
        s.start[1] = 64 + Fraction(&r) * (128 * GRID - 128);
        s.start[2] = 64;
        float a = Fraction(&r) * 2 * float(M_PI);
        s.end[0] = s.start[0] + cosf(a) * length;
        s.end[1] = s.start[1] + sinf(a) * length;
        s.end[2] = s.start[2] + (Fraction(&r) - 0.5f) * 0.25f * length;
        out.push_back(s);
    }
    return out;
}

// Arguments: hull (0, 1, 2) and trace length.
void BM_Trace(benchmark::State &state) {
    StartLevel(100);
    static const float boxes[3][2][3] = {
        {{0, 0, 0}, {0, 0, 0}}, {{-16, -16, -24}, {16, 16, 32}}, {{-32, -32, -24}, {32, 32, 64}}};
    const float *mins = boxes[state.range(0)][0], *maxs = boxes[state.range(0)][1];
    std::vector<Segment> segments = Segments(float(state.range(1)));
    size_t i = 0;
    for (auto _ : state) {
        const Segment &s = segments[i];
        benchmark::DoNotOptimize(SV_Move(s.start, mins, maxs, s.end, TRACE_NORMAL, nullptr));
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Trace)->ArgNames({"hull", "length"})->ArgsProduct({{0, 1, 2}, {32, 1024}});

// 500 entities with models (so each link also lists its leaves), each moved a
// little and relinked in turn.
void BM_LinkEdict500(benchmark::State &state) {
    StartLevel(0);
    std::vector<edict_t *> ents;
    uint32_t r = 7;
    const float mins[3] = {-16, -16, -24}, maxs[3] = {16, 16, 32};
    for (int i = 0; i < 500; i++) {
        float origin[3] = {64 + Fraction(&r) * (128 * GRID - 128), 64 + Fraction(&r) * (128 * GRID - 128), 64};
        edict_t *e = WorldLevel_Spawn(origin, mins, maxs, i % 5 ? SOLID_SLIDEBOX : SOLID_TRIGGER, MOVETYPE_STEP);
        e->v.model_index = 1;
        ents.push_back(e);
    }
    size_t i = 0;
    float step = 1;
    for (auto _ : state) {
        edict_t *e = ents[i];
        e->v.origin[0] += step;
        SV_LinkEdict(e, 0);
        if (++i == ents.size()) {
            i = 0;
            step = -step;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LinkEdict500);

}  // namespace
