// Cost of one physics frame (SV_Physics) in a generated hall of 12 x 12
// pillars with 100 bouncing entities that think every half second (each
// think kicks its entity back into the air) and 10 sliding doors that turn
// round every second of their own time; reported per frame and as a share of
// the 13.9 ms frame of 72 frames per second.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/host.h"
#include "lib/bsp.h"
#include "models/model.h"
#include "server/edict.h"
#include "server/server.h"
#include "server/world.h"
#include "support/core_env.h"
#include "support/world_level.h"

namespace {

constexpr int GRID = 12;
const char *const MAP = "maps/physbench.bsp";

// The hall with one door brush in the corridor x = 128; the doors are that
// brush at origins 128 units apart.
BspMapSpec DoorHall() {
    BspMapSpec m = BspPillarHall(GRID);
    m.textures.push_back({"door", 64, 64, 96});
    BspSubmodel door;
    BspBrush b;
    b.box = {{112, 300, 0}, {144, 396, 96}};
    b.texture = "door";
    door.brushes = {b};
    m.submodels = {door};
    return m;
}

struct Program {
    ProgsBuilder b;
    func_t kick, turn;
    Program() {
        int self = PR_GLOBAL_WORD(self_entity), time = PR_GLOBAL_WORD(server_time);
        int ptr = b.temp(), t = b.temp(), v = b.temp(3), v2 = b.temp(3);
        func_t nothing = b.begin_function("start_frame");
        b.end_function();
        b.entry(PR_GLOBAL_WORD(start_frame_fn), nothing);

        // self.velocity = '150 100 300'; self.flags = 0; self.nextthink = time + 0.5
        kick = b.begin_function("kick");
        b.op(OP_ADDRESS, self, b.cint(PR_FIELD_WORD(velocity)), ptr);
        b.op(OP_STOREP_V, b.cvector(150, 100, 300), ptr);
        b.op(OP_ADDRESS, self, b.cint(PR_FIELD_WORD(flags)), ptr);
        b.op(OP_STOREP_F, b.cfloat(0), ptr);
        b.op(OP_ADD_F, time, b.cfloat(0.5f), t);
        b.op(OP_ADDRESS, self, b.cint(PR_FIELD_WORD(next_think)), ptr);
        b.op(OP_STOREP_F, t, ptr);
        b.end_function();

        // self.velocity = -self.velocity; self.nextthink = self.ltime + 1
        turn = b.begin_function("turn");
        b.op(OP_INDIRECT_V, self, b.cint(PR_FIELD_WORD(velocity)), v);
        b.op(OP_MUL_VF, v, b.cfloat(-1), v2);
        b.op(OP_ADDRESS, self, b.cint(PR_FIELD_WORD(velocity)), ptr);
        b.op(OP_STOREP_V, v2, ptr);
        b.op(OP_INDIRECT_F, self, b.cint(PR_FIELD_WORD(local_time)), t);
        b.op(OP_ADD_F, t, b.cfloat(1), t);
        b.op(OP_ADDRESS, self, b.cint(PR_FIELD_WORD(next_think)), ptr);
        b.op(OP_STOREP_F, t, ptr);
        b.end_function();
    }
};

uint32_t Next(uint32_t *r) {
    *r = *r * 1103515245u + 12345u;
    return *r >> 8;
}

void BM_PhysicsFrame(benchmark::State &state) {
    static bool started = false;
    CoreEnv_Init();
    if (!started) {
        Mod_Init();
        SV_Init();
        WorldLevel_PutMap(MAP, BspBuild(DoorHall()));
        started = true;
    }
    Program prog;
    WorldLevel_Restart(prog.b, MAP, 1);
    svs.clients = nullptr;  // no client slots: entity 1 is skipped

    const model_t *door_model = sv.models[2];
    for (int i = 0; i < 10; i++) {
        float origin[3] = {float(128 * i), 0, 0};
        edict_t *door = WorldLevel_Spawn(origin, door_model->mins, door_model->maxs, SOLID_BSP, MOVETYPE_PUSH);
        door->v.model_index = 2;
        door->v.velocity[1] = 100;
        door->v.think_fn = prog.turn;
        door->v.next_think = 1;
        SV_LinkEdict(door, 0);
    }
    uint32_t r = 5;
    const float mins[3] = {-8, -8, -8}, maxs[3] = {8, 8, 8};
    for (int i = 0; i < 100; i++) {
        float origin[3] = {float(128 * (1 + Next(&r) % (GRID - 1))), float(64 + Next(&r) % (128 * GRID - 128)),
                           float(16 + Next(&r) % 128)};
        edict_t *e = WorldLevel_Spawn(origin, mins, maxs, SOLID_BOX, MOVETYPE_BOUNCE);
        e->v.think_fn = prog.kick;
        e->v.next_think = float(sv.time) + float(Next(&r) % 50) / 100;
    }

    host_frametime = 1.0 / 72;
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) SV_Physics();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    double per_frame = seconds / double(state.iterations());
    state.counters["us_per_frame"] = per_frame * 1e6;
    state.counters["share_of_72fps_frame"] = per_frame * 72;
}
BENCHMARK(BM_PhysicsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
