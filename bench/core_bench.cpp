// The core's hot paths: script lines through the command buffer, the
// tokenizer, message encoding and decoding, and zone allocation.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "core/zone.h"
#include "net/net.h"
#include "support/core_env.h"

namespace {

int nop_calls;
void BenchNop_f() { nop_calls += Cmd_Argc(); }

cvar_t bench_value = {"bench_value", "0"};

// A script as configuration files look: commands with arguments, variable
// sets, an alias expanding to two commands, quotes and comments.
std::string MakeScript(int *lines) {
    static const char *const pattern[] = {
        "benchnop +forward 1",
        "bench_value 0.75",
        "benchnop \"quoted argument; with separator\" x",
        "bench_combo",
        "// a comment line",
        "benchnop a b c d e f",
        "bench_value \"12\"; benchnop tail",
    };
    std::string text;
    int count = 0;
    for (int i = 0; i < 16; i++)
        for (const char *line : pattern) {
            text += line;
            text += '\n';
            count++;
        }
    *lines = count;
    return text;
}

void SetUpCommands() {
    static bool done = false;
    CoreEnv_Init();
    if (done) return;
    done = true;
    Cmd_AddCommand("benchnop", BenchNop_f);
    Cvar_RegisterVariable(&bench_value);
    Cbuf_AddText("alias bench_combo \"benchnop 1; bench_value 2\"\n");
    Cbuf_Execute();
}

void BM_ScriptLines(benchmark::State &state) {
    SetUpCommands();
    int lines = 0;
    std::string script = MakeScript(&lines);
    for (auto _ : state) {
        Cbuf_AddText(script.c_str());
        Cbuf_Execute();
    }
    benchmark::DoNotOptimize(nop_calls);
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["lines/s"] = benchmark::Counter((double)state.iterations() * lines, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptLines);

std::string EntityText() {
    std::string text;
    for (int i = 0; i < 64; i++) {
        text += "{\n\"classname\" \"light\"\n\"origin\" \"" + std::to_string(i * 16) + " -128 96\"\n";
        text += "\"light\" \"200\"\n\"style\" \"3\"\n// placed by hand\n\"angle\" \"90\"\n}\n";
    }
    return text;
}

void BM_COM_Parse(benchmark::State &state) {
    std::string text = EntityText();
    int64_t tokens = 0;
    for (auto _ : state) {
        const char *p = text.c_str();
        while ((p = COM_Parse(p))) tokens++;
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
    state.counters["tokens/s"] = benchmark::Counter((double)tokens, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_COM_Parse);

// One entity update as the server writes it: flags, number, model, frame,
// three coordinates and three angles.
void WriteEntity(sizebuf_t *sb, int i) {
    MSG_WriteByte(sb, 0x80 | 0x02 | 0x04);
    MSG_WriteShort(sb, i);
    MSG_WriteByte(sb, i & 255);
    MSG_WriteByte(sb, 3);
    MSG_WriteCoord(sb, 100.5f + i);
    MSG_WriteAngle(sb, 90.0f);
    MSG_WriteCoord(sb, -20.25f);
    MSG_WriteAngle(sb, 45.0f);
    MSG_WriteCoord(sb, 512.0f);
    MSG_WriteAngle(sb, 0.0f);
}
constexpr int ENTITY_BYTES = 1 + 2 + 1 + 1 + 3 * (2 + 1);

// A message buffer filled with as many entity updates as fit, and a name.
struct EntityMessage {
    byte storage[NET_MAXMESSAGE];
    sizebuf_t sb = {};
    const int per_message = NET_MAXMESSAGE / ENTITY_BYTES - 1;
    EntityMessage() {
        sb.data = storage;
        sb.max_size = sizeof storage;
        Fill();
    }
    void Fill() {
        SZ_Clear(&sb);
        for (int i = 0; i < per_message; i++) WriteEntity(&sb, i);
        MSG_WriteString(&sb, "player one");
    }
};

void BM_MSG_Encode(benchmark::State &state) {
    static EntityMessage m;
    for (auto _ : state) {
        m.Fill();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * m.sb.cur_size);
    state.SetItemsProcessed(state.iterations() * m.per_message);
}
BENCHMARK(BM_MSG_Encode);

void BM_MSG_Decode(benchmark::State &state) {
    static EntityMessage m;
    net_message = m.sb;
    float sum = 0;
    for (auto _ : state) {
        MSG_BeginReading();
        for (int i = 0; i < m.per_message; i++) {
            sum += (float)MSG_ReadByte() + (float)MSG_ReadShort() + (float)MSG_ReadByte() + (float)MSG_ReadByte();
            for (int axis = 0; axis < 3; axis++) sum += MSG_ReadCoord() + MSG_ReadAngle();
        }
        benchmark::DoNotOptimize(MSG_ReadString());
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * m.sb.cur_size);
    state.SetItemsProcessed(state.iterations() * m.per_message);
}
BENCHMARK(BM_MSG_Decode);

// Z_Malloc checks the whole zone first, so its cost grows with the number of
// live blocks; the argument is that number.
void BM_Z_MallocFree(benchmark::State &state) {
    CoreEnv_Init();
    std::vector<void *> live;
    for (int i = 0; i < state.range(0); i++) live.push_back(Z_Malloc(24));
    for (auto _ : state) {
        void *p = Z_Malloc(16);
        benchmark::DoNotOptimize(p);
        Z_Free(p);
    }
    for (void *p : live) Z_Free(p);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Z_MallocFree)->Arg(16)->Arg(256);

void BM_Hunk_AllocFree(benchmark::State &state) {
    CoreEnv_Init();
    for (auto _ : state) {
        int mark = Hunk_LowMark();
        benchmark::DoNotOptimize(Hunk_AllocName(256, "bench"));
        Hunk_FreeToLowMark(mark);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Hunk_AllocFree);

// A client frame reads about ten variables by name (input speeds, view size,
// crosshair, mouse grab) and every console command asks whether it names a
// variable; the argument is the number of registered variables, about what
// the whole engine registers.
void BM_Cvar_VariableValue(benchmark::State &state) {
    CoreEnv_Init();
    static std::vector<std::string> names;
    static std::vector<cvar_t> vars;
    if (names.empty()) {
        static const char *const prefixes[] = {"cl_", "r_", "sv_", "scr_", "gl_", "snd_", "m_", "host_"};
        int n = int(state.range(0));
        vars.reserve(size_t(n));
        for (int i = 0; i < n; i++) names.push_back(std::string(prefixes[i % 8]) + "setting" + std::to_string(i));
        for (int i = 0; i < n; i++) {
            vars.push_back(cvar_t{names[size_t(i)].c_str(), "1"});
            Cvar_RegisterVariable(&vars.back());
        }
    }
    std::vector<const char *> asked;
    for (size_t i = 0; i < names.size(); i += names.size() / 10) asked.push_back(names[i].c_str());
    asked.push_back("no_such_variable");
    float sum = 0;
    for (auto _ : state)
        for (const char *name : asked) sum += Cvar_VariableValue(name);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * int64_t(asked.size()));
}
BENCHMARK(BM_Cvar_VariableValue)->Arg(200);

}  // namespace
