// The client's per-frame cost for a server frame of N moving entities:
// parsing the message (time, client data and N fast updates of origin, yaw
// and frame), and relinking the entities (interpolation, effects, the
// visible list).
#include <benchmark/benchmark.h>

#include <cstring>

#include "client/chase.h"
#include "client/client.h"
#include "client/view.h"
#include "core/cvar.h"
#include "core/zone.h"
#include "models/model.h"
#include "net/net.h"
#include "platform/video.h"
#include "support/core_env.h"

namespace {

byte message_storage[NET_MAXMESSAGE];
byte colour_map[64 * 256 + 4];
model_t models[3];

void ClientUp() {
    static bool up = false;
    if (up) return;
    up = true;
    CoreEnv_Init();
    net_message.data = message_storage;
    net_message.max_size = NET_MAXMESSAGE;
    vid.colorMap = colour_map;
    V_Init();
    Chase_Init();
    CL_Init();
    CL_ResetState();
    models[1].kind = MOD_ALIAS;
    models[2].kind = MOD_ALIAS;
    models[2].flags = MDLF_TRAIL_SMOKE;  // every other entity leaves a trail
    cl.precached_models[1] = &models[1];
    cl.precached_models[2] = &models[2];
    cl.max_clients = 1;
    cls.signon_stage = SIGNON_COMPLETE;
}

// One server frame: time, client data, then `count` entities moved a little.
void WriteFrame(int count, int frame) {
    sizebuf_t m = {};
    m.data = message_storage;
    m.max_size = NET_MAXMESSAGE;
    MSG_WriteByte(&m, svc_time);
    MSG_WriteFloat(&m, 1 + frame * 0.05f);
    MSG_WriteByte(&m, svc_clientdata);
    MSG_WriteShort(&m, CD_ITEMS | CD_WEAPON_MODEL | CD_ON_GROUND | CD_VELOCITY_X);
    MSG_WriteChar(&m, 20);
    MSG_WriteLong(&m, 1);
    MSG_WriteByte(&m, 1);
    MSG_WriteShort(&m, 100);
    for (int i = 0; i < 6; i++) MSG_WriteByte(&m, i);
    const int bits = EU_MORE_BITS | EU_MODEL | EU_FRAME | EU_ORIGIN_X | EU_ORIGIN_Y | EU_ORIGIN_Z | EU_ANGLE_YAW |
                     EU_LONG_ENTITY;
    for (int e = 1; e <= count; e++) {
        MSG_WriteByte(&m, (bits & 0x7F) | EU_FAST_SIGNAL);
        MSG_WriteByte(&m, bits >> 8);
        MSG_WriteShort(&m, e);
        MSG_WriteByte(&m, 1 + (e & 1));
        MSG_WriteByte(&m, frame & 7);
        MSG_WriteCoord(&m, float(e * 8 + frame));
        MSG_WriteCoord(&m, float(e * 4));
        MSG_WriteAngle(&m, float(frame * 10));
        MSG_WriteCoord(&m, 24);
    }
    net_message.cur_size = m.cur_size;
}

void BM_ParseEntityFrame(benchmark::State &state) {
    ClientUp();
    int count = int(state.range(0));
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteFrame(count, frame++);
        state.ResumeTiming();
        CL_ParseServerMessage();
    }
    state.counters["bytes"] = double(net_message.cur_size);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_ParseEntityFrame)->Arg(16)->Arg(200)->Arg(500);

void BM_RelinkEntities(benchmark::State &state) {
    ClientUp();
    int count = int(state.range(0));
    // Two messages, so every entity has a history to interpolate along.
    WriteFrame(count, 0);
    CL_ParseServerMessage();
    WriteFrame(count, 1);
    CL_ParseServerMessage();
    cl.client_time = cl.message_times[1];
    for (auto _ : state) {
        // Halfway between the last two messages, every frame.
        cl.client_time = cl.message_times[1] + 0.025;
        CL_LinkVisibleEntities();
        benchmark::DoNotOptimize(cl_visible_count);
    }
    state.counters["visible"] = cl_visible_count;
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_RelinkEntities)->Arg(16)->Arg(200)->Arg(500);

}  // namespace
