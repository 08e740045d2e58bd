// The interpreter's speed on built programs, in nanoseconds per statement:
// arithmetic, entity-field access, game calls and builtin dispatch. Every
// run-time check stays on; each call of the program stays under the runaway
// limit.
#include <benchmark/benchmark.h>

#include "support/core_env.h"
#include "core/zone.h"
#include "lib/progs_builder.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/progs.h"
#include "support/vm_level.h"

namespace {


void BenchBuiltin() { pr_globals[OFS_RETURN] = pr_globals[OFS_PARM0] + 1; }
builtin_t bench_builtins[2] = {nullptr, BenchBuiltin};

// Binds the program on a fresh level and returns the function to run.
func_t Start(const ProgsBuilder &b, func_t fn) {
    static int mark = -1;
    CoreEnv_Init();
    if (mark < 0) mark = Hunk_LowMark();
    Hunk_FreeToLowMark(mark);
    VmLevel_Start(b.build(), 1);
    pr_builtin_table = bench_builtins;
    pr_builtin_count = 2;
    pr_global_struct->self_entity = EDICT_TO_PROG(EDICT_NUM(1));
    return fn;
}

// Runs fn repeatedly; statements_per_call is counted from the profile counters.
void Run(benchmark::State &state, func_t fn) {
    int64_t statements = 0;
    for (auto _ : state) {
        for (int i = 0; i < progs->function_count; i++) pr_functions[i].profile = 0;
        PR_ExecuteProgram(fn);
        for (int i = 0; i < progs->function_count; i++) statements += pr_functions[i].profile;
    }
    state.counters["ns_per_statement"] =
        benchmark::Counter(double(statements), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The loop frame shared by every program: i = turns; do body while (--i).
// turns x (body + 2) + 2 statements must stay below the runaway limit.
template <typename Body>
func_t Loop(ProgsBuilder &b, const char *name, int turns, Body body) {
    int i = b.global("i", PTYPE_FLOAT), one = b.cfloat(1);
    func_t fn = b.begin_function(name);
    b.op(OP_STORE_F, b.cfloat(float(turns)), i);
    b.label("top");
    body();
    b.op(OP_SUB_F, i, one, i);
    b.jump_if(i, "top");
    b.end_function();
    return fn;
}

void BM_Arithmetic(benchmark::State &state) {
    ProgsBuilder b;
    int x = b.global("x", PTYPE_FLOAT), y = b.cfloat(0.5f), z = b.cfloat(3);
    func_t fn = Loop(b, "arith", 24000, [&] {
        b.op(OP_MUL_F, x, y, x);
        b.op(OP_ADD_F, x, z, x);
    });
    Run(state, Start(b, fn));
}
BENCHMARK(BM_Arithmetic);

void BM_FieldAccess(benchmark::State &state) {
    ProgsBuilder b;
    int self = PR_GLOBAL_WORD(self_entity), health = b.cint(PR_FIELD_WORD(health));
    int value = b.temp(), ptr = b.temp(), one = b.cfloat(1);
    func_t fn = Loop(b, "fields", 16000, [&] {
        b.op(OP_INDIRECT_F, self, health, value);
        b.op(OP_ADD_F, value, one, value);
        b.op(OP_ADDRESS, self, health, ptr);
        b.op(OP_STOREP_F, value, ptr);
    });
    Run(state, Start(b, fn));
}
BENCHMARK(BM_FieldAccess);

void BM_Calls(benchmark::State &state) {
    ProgsBuilder b;
    int inc = b.begin_function("inc", {1}, 1);
    b.op(OP_ADD_F, b.param(0), b.cfloat(1), b.local(0));
    b.op(OP_RETURN, b.local(0));
    b.end_function();
    int inc_word = b.cint(inc), x = b.global("x", PTYPE_FLOAT);
    func_t fn = Loop(b, "calls", 14000, [&] {
        b.call(inc_word, {{x, 1}});
        b.op(OP_STORE_F, OFS_RETURN, x);
    });
    Run(state, Start(b, fn));
}
BENCHMARK(BM_Calls);

void BM_BuiltinDispatch(benchmark::State &state) {
    ProgsBuilder b;
    int builtin = b.cint(b.builtin("bench", 1)), x = b.global("x", PTYPE_FLOAT);
    func_t fn = Loop(b, "builtins", 16000, [&] {
        b.call(builtin, {{x, 1}});
        b.op(OP_STORE_F, OFS_RETURN, x);
    });
    Run(state, Start(b, fn));
}
BENCHMARK(BM_BuiltinDispatch);

}  // namespace
