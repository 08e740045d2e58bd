// The interpreter: opcode semantics, calls and frames, limits, run errors,
// tracing and the profile counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/host.h"
#include "server/server.h"
#include "support/vm_env.h"

namespace {

// Builds small programs in memory, loads them and runs their functions, then checks the globals,
// entity records, printed output and engine counters they leave behind. A test describes its
// program with a ProgsBuilder, hands it to VmEnv_Load and enters a function by number.
// VmEnv_Execute serves where success or failure is enough, VmEnv_Run where the printed text
// matters too. Changes made through the builder count only from the next load, while pr_globals,
// pr_global_struct and the records are written after it. The builtin tests share one table and a
// few variables, so they set these before a run. Bits exposes a float's raw word, because ==
// cannot tell -0.0 from 0.0.
int32_t Bits(float f) {
    int32_t i;
    memcpy(&i, &f, 4);
    return i;
}

// A constant word for a one- or three-word value given as floats, or as raw
// integers when raw is set.
int Operand(ProgsBuilder &b, const std::vector<float> &v, bool raw) {
    // Three values always become a vector constant, whatever raw says; raw matters only for single
    // words, where the value 8 must be stored as the integer 8 and not as the bits of 8.0f.
    if (v.size() == 3) return b.cvector(v[0], v[1], v[2]);
    return raw ? b.cint(int32_t(v[0])) : b.cfloat(v[0]);
}

// One row of the opcode table. The sizes of a and b choose between a scalar and a vector constant,
// and the size of expect decides how many words of the result are compared.
struct OpCase {
    const char *label;
    int op;
    std::vector<float> a, b;
    std::vector<float> expect;  // the words of c
    bool raw = false;           // a and b are integers (entities, functions)
};

// Every row gets a program of its own, so no result can come from an earlier row.
TEST(Interpreter, ArithmeticComparisonsAndTruthTests) {
    const float nz = -0.0f;
    // The bit operators work on integers: 5.9 becomes 5, so 7 & 5 is 5, and -1.5 becomes -1, so 4
    // | -1 is -1. 3e10 does not fit 32 bits and is itself even, yet the row expects bit 0 to be
    // set, so plainly keeping the low bits of a wider conversion would fail it.
    const OpCase cases[] = {
        {"mul", OP_MUL_F, {3}, {4}, {12}},
        {"div", OP_DIV, {1}, {4}, {0.25f}},
        {"add", OP_ADD_F, {1.5f}, {2}, {3.5f}},
        {"sub", OP_SUB_F, {1}, {3}, {-2}},
        {"dot", OP_MUL_V, {1, 2, 3}, {4, 5, 6}, {32}},
        {"float*vector", OP_MUL_FV, {2}, {1, 2, 3}, {2, 4, 6}},
        {"vector*float", OP_MUL_VF, {1, 2, 3}, {3}, {3, 6, 9}},
        {"vector add", OP_ADD_V, {1, 2, 3}, {10, 20, 30}, {11, 22, 33}},
        {"vector sub", OP_SUB_V, {1, 2, 3}, {10, 20, 30}, {-9, -18, -27}},
        {"eq equal", OP_EQ_F, {2}, {2}, {1}},
        {"eq differ", OP_EQ_F, {2}, {3}, {0}},
        {"eq zeros", OP_EQ_F, {nz}, {0}, {1}},
        {"ne", OP_NE_F, {2}, {3}, {1}},
        {"le", OP_LE, {2}, {2}, {1}},
        {"ge", OP_GE, {1}, {2}, {0}},
        {"lt", OP_LT, {1}, {2}, {1}},
        {"gt", OP_GT, {1}, {2}, {0}},
        {"eq_v", OP_EQ_V, {1, 2, 3}, {1, 2, 3}, {1}},
        {"eq_v differ", OP_EQ_V, {1, 2, 3}, {1, 2, 4}, {0}},
        {"ne_v", OP_NE_V, {1, 2, 3}, {1, 2, 4}, {1}},
        {"eq_e", OP_EQ_E, {8}, {8}, {1}, true},
        {"ne_e", OP_NE_E, {8}, {16}, {1}, true},
        {"eq_fnc", OP_EQ_FNC, {3}, {4}, {0}, true},
        {"ne_fnc", OP_NE_FNC, {3}, {3}, {0}, true},
        {"and", OP_AND, {1}, {2}, {1}},
        {"and zero", OP_AND, {1}, {nz}, {0}},
        {"or", OP_OR, {0}, {nz}, {0}},
        {"or one", OP_OR, {0}, {0.5f}, {1}},
        {"bitand", OP_BITAND, {7}, {5.9f}, {5}},
        {"bitor", OP_BITOR, {4}, {-1.5f}, {-1}},
        {"bitand huge", OP_BITAND, {3e10f}, {1}, {1}},
        {"not_f -0", OP_NOT_F, {nz}, {0}, {1}},
        {"not_f", OP_NOT_F, {0.001f}, {0}, {0}},
        {"not_v", OP_NOT_V, {0, nz, 0}, {0}, {1}},
        {"not_v set", OP_NOT_V, {0, 0, 1}, {0}, {0}},
        {"not_ent", OP_NOT_ENT, {0}, {0}, {1}, true},
        {"not_fnc", OP_NOT_FNC, {2}, {0}, {0}, true},
    };
    for (const OpCase &t : cases) {
        SCOPED_TRACE(t.label);
        ProgsBuilder b;
        int a = Operand(b, t.a, t.raw), bw = Operand(b, t.b, t.raw);
        // Three words, so that the same destination serves scalar and vector results.
        int c = b.global("result", PTYPE_VECTOR);
        int fn = b.begin_function("t");
        b.op(t.op, a, bw, c);
        b.op(OP_RETURN, c);
        b.end_function();
        VmEnv_Load(b);
        ASSERT_TRUE(VmEnv_Execute(fn));
        // Scalar opcodes have one expected word, so the other two words of c are left unchecked
        // for them.
        for (size_t i = 0; i < t.expect.size(); i++) EXPECT_EQ(VmEnv_Float(c + int(i)), t.expect[i]) << i;
        EXPECT_EQ(VmEnv_Float(OFS_RETURN), t.expect[0]);
    }
}

// IF and IFNOT test the word's bits, so -0.0 is true for them.
TEST(Interpreter, ConditionalJumpsTestTheWordBits) {
    // The bits of -0.0 are 0x80000000, which is not zero, so IF jumps on it and IFNOT does not.
    // NOT_F in the table above compares the float value instead and gives 1 for the same word.
    struct Case {
        int op;
        float value;
        float taken;
    } cases[] = {
        {OP_IF, -0.0f, 1}, {OP_IF, 0.0f, 0}, {OP_IF, 2.0f, 1}, {OP_IFNOT, -0.0f, 0}, {OP_IFNOT, 0.0f, 1},
    };
    for (const Case &t : cases) {
        ProgsBuilder b;
        int cond = b.cfloat(t.value), result = b.global("result", PTYPE_FLOAT);
        int fn = b.begin_function("t");
        if (t.op == OP_IF)
            b.jump_if(cond, "taken");
        else
            b.jump_ifnot(cond, "taken");
        // Reached only when the jump was not taken. Both paths store to result, so a stale value
        // cannot pass for an answer.
        b.op(OP_STORE_F, b.cfloat(0), result);
        b.op(OP_RETURN, result);
        b.label("taken");
        b.op(OP_STORE_F, b.cfloat(1), result);
        b.op(OP_RETURN, result);
        b.end_function();
        VmEnv_Load(b);
        ASSERT_TRUE(VmEnv_Execute(fn));
        EXPECT_EQ(VmEnv_Float(result), t.taken) << t.op << " " << t.value;
    }
}

// String values are offsets into the string block, and these opcodes must compare the text found
// there. xabc + 1 skips the x and reads "abc", which equals abc although the offsets differ. xy +
// 2 lands on the terminator of "xy", so it is an empty string with a nonzero offset, and NOT_S
// must be true for it.
TEST(Interpreter, StringOperations) {
    ProgsBuilder b;
    int32_t abc = b.string("abc");
    int32_t xabc = b.string("xabc");  // "abc" again at another offset
    int32_t xy = b.string("xy");
    struct Case {
        int op;
        int32_t a, b;
        bool nonzero;
    } cases[] = {
        {OP_EQ_S, abc, xabc + 1, true}, {OP_EQ_S, abc, xy, false}, {OP_NE_S, abc, xy, true},
        {OP_NE_S, abc, xabc + 1, false}, {OP_NOT_S, 0, 0, true},  {OP_NOT_S, xy + 2, 0, true},
        {OP_NOT_S, xy, 0, false},
    };
    std::vector<int> results;
    int fn = b.begin_function("t");
    // The comparisons run in one function, each into its own temporary, so the results can be
    // checked after a single run. The offsets go in as raw integers, since a string operand is an
    // offset and not a float.
    for (const Case &t : cases) {
        int c = b.temp();
        results.push_back(c);
        b.op(t.op, b.cint(t.a), b.cint(t.b), c);
    }
    b.end_function();
    VmEnv_Load(b);
    ASSERT_TRUE(VmEnv_Execute(fn));
    for (size_t i = 0; i < results.size(); i++) EXPECT_EQ(VmEnv_Float(results[i]) != 0, cases[i].nonzero) << i;
}

// The program reaches entity variables through ADDRESS and STOREP and reads
// them with INDIRECT; references are byte offsets of records.
TEST(Interpreter, FieldAccessThroughPointers) {
    ProgsBuilder b;
    int origin = b.cint(PR_FIELD_WORD(origin)), health = b.cint(PR_FIELD_WORD(health));
    // The operand is the word of the self_entity global itself, so the program sees whatever
    // reference the engine stored there before the run.
    int self = PR_GLOBAL_WORD(self_entity);
    int ptr = b.temp(), vec = b.global("v", PTYPE_VECTOR), hp = b.global("hp", PTYPE_FLOAT);
    int fn = b.begin_function("t");
    b.op(OP_ADDRESS, self, origin, ptr);
    b.op(OP_STOREP_V, b.cvector(1, 2, 3), ptr);
    // ptr is used again for the second field, so each store has to follow its own ADDRESS.
    b.op(OP_ADDRESS, self, health, ptr);
    b.op(OP_STOREP_F, b.cfloat(75), ptr);
    b.op(OP_INDIRECT_V, self, origin, vec);
    b.op(OP_INDIRECT_F, self, health, hp);
    b.end_function();
    VmEnv_Load(b);
    edict_t *e = EDICT_NUM(1);
    // Set after the load, because pr_global_struct gives access to the globals of the program just
    // loaded, not to the builder's copy.
    pr_global_struct->self_entity = EDICT_TO_PROG(e);
    ASSERT_TRUE(VmEnv_Execute(fn));
    EXPECT_EQ(e->v.origin[0], 1);
    EXPECT_EQ(e->v.origin[2], 3);
    EXPECT_EQ(e->v.health, 75);
    EXPECT_EQ(VmEnv_Float(vec + 1), 2);
    EXPECT_EQ(VmEnv_Float(hp), 75);
    // A reference is the byte distance from record 0, so record 1 is at exactly one record size.
    EXPECT_EQ(EDICT_TO_PROG(e), pr_edict_size);
}

// STATE takes a frame and a think function, writes both to the entity in self_entity and sets
// next_think to server_time plus 0.1, here 5 + 0.1 = 5.1. The frame is stored only when it
// compares unequal to the present one, which the bits of -0.0 make visible.
TEST(Interpreter, StateSetsThinkAndFrameOnlyWhenItDiffers) {
    ProgsBuilder b;
    int think = b.begin_function("think");
    b.end_function();
    int frame_word = b.cfloat(-0.0f);
    int fn = b.begin_function("t");
    b.op(OP_STATE, frame_word, b.cint(think));
    b.end_function();
    VmEnv_Load(b);
    edict_t *e = EDICT_NUM(1);
    pr_global_struct->self_entity = EDICT_TO_PROG(e);
    pr_global_struct->server_time = 5;
    ASSERT_TRUE(VmEnv_Execute(fn));
    EXPECT_FLOAT_EQ(e->v.next_think, 5.1f);
    EXPECT_EQ(e->v.think_fn, think);
    // -0.0 equals the frame 0.0 already there, so the word keeps its bits.
    EXPECT_EQ(Bits(e->v.frame), 0);

    // The new constant takes effect only through another load, after which the entity is fetched
    // and self_entity set again. 7 differs from the frame in the record, so this time the store
    // happens.
    b.set_float(frame_word, 7);
    VmEnv_Load(b);
    e = EDICT_NUM(1);
    pr_global_struct->self_entity = EDICT_TO_PROG(e);
    ASSERT_TRUE(VmEnv_Execute(fn));
    EXPECT_EQ(e->v.frame, 7);
}

// fact(n) = n * fact(n - 1): parameters arrive in parm0, the local holding n
// is saved across the recursive call and restored on return.
int BuildFactorial(ProgsBuilder &b) {
    // Reserved before the body, which calls through this word, and filled with the function's
    // number at the end. The word is returned so that callers can use it as a call operand.
    int fact_word = b.temp();
    int fact = b.begin_function("fact", {1}, 1);
    int n = b.param(0), tmp = b.local(0);
    b.jump_ifnot(n, "base");
    b.op(OP_SUB_F, n, b.cfloat(1), tmp);
    b.call(fact_word, {{tmp, 1}});
    // Here n must still be this activation's value, although the nested call put its own argument
    // in the same word. For fact(2), n is 1 inside the nested call and must be 2 again here.
    b.op(OP_MUL_F, n, OFS_RETURN, tmp);
    b.op(OP_RETURN, tmp);
    b.label("base");
    // RETURN copies three words, so a vector constant gives the two words after the 1 a known
    // value.
    b.op(OP_RETURN, b.cvector(1, 0, 0));
    b.end_function();
    b.set_int(fact_word, fact);
    return fact_word;
}

TEST(Interpreter, CallsWithParametersLocalsAndRecursion) {
    ProgsBuilder b;
    int fact_word = BuildFactorial(b);
    int add = b.begin_function("add", {1, 3}, 1);
    // The second parameter is a vector and param(1) + 2 is its third word, so the call below adds
    // 2 and 40. The sum is 42 only if all three words of the argument arrive.
    b.op(OP_ADD_F, b.param(0), b.param(1) + 2, b.local(0));
    b.op(OP_RETURN, b.local(0));
    b.end_function();
    int add_word = b.cint(add);
    int r1 = b.global("r1", PTYPE_FLOAT), r2 = b.global("r2", PTYPE_FLOAT);
    int fn = b.begin_function("main");
    b.call(fact_word, {{b.cfloat(5), 1}});
    b.op(OP_STORE_F, OFS_RETURN, r1);
    b.call(add_word, {{b.cfloat(2), 1}, {b.cvector(0, 0, 40), 3}});
    b.op(OP_STORE_F, OFS_RETURN, r2);
    b.end_function();
    VmEnv_Load(b);
    ASSERT_TRUE(VmEnv_Execute(fn));
    EXPECT_EQ(VmEnv_Float(r1), 120);
    EXPECT_EQ(VmEnv_Float(r2), 42);
    // Statements are counted for the function that ran them.
    EXPECT_EQ(pr_functions[add].profile, 2);
    // Passing an argument costs one store, so main runs 2 statements for the first call, 1 store
    // of its result, 3 for the second call, 1 more store and the final DONE: 8.
    EXPECT_EQ(pr_functions[fn].profile, 8);
    // fact(5) to fact(1) each run the test, subtraction, argument store, call, multiplication and
    // return, 6 statements; fact(0) runs the test and its return, 2. That makes 32.
    EXPECT_EQ(pr_functions[VmEnv_Int(fact_word)].profile, 5 * 6 + 2);
    EXPECT_EQ(pr_call_depth, 0);
    EXPECT_EQ(pr_local_stack_used, 0);
}

// A RETURN without a value still copies three words, from word 0.
TEST(Interpreter, DoneCopiesThreeWordsFromOperandZero) {
    ProgsBuilder b;
    int fn = b.begin_function("t");
    b.end_function();
    b.set_int(0, 77);
    VmEnv_Load(b);
    // The second return word must be the 9 that word 1 held before the run, not the 77 copied into
    // the first return word, so the sources have to be read before an overlapping destination is
    // written.
    pr_globals[1] = pr_globals[2] = pr_globals[3] = 9;
    ASSERT_TRUE(VmEnv_Execute(fn));
    EXPECT_EQ(VmEnv_Int(OFS_RETURN), 77);
    EXPECT_EQ(VmEnv_Float(OFS_RETURN + 1), 9);
}

// r(n) calls r(n - 1) until n is 0: r(n) keeps n + 1 functions active, each
// saving its parameter and `locals` more words.
int BuildChain(ProgsBuilder &b, int locals = 1) {
    // The function takes one parameter, so each activation saves 1 + locals words; the limit tests
    // count on that sum. The file name gives the stack dump a text they can search for. n must be
    // a whole number of at least 0, or the test for zero never stops the recursion.
    int r_word = b.temp();
    int r = b.begin_function("r", {1}, locals, "chain.qc");
    b.jump_ifnot(b.param(0), "done");
    b.op(OP_SUB_F, b.param(0), b.cfloat(1), b.local(0));
    b.call(r_word, {{b.local(0), 1}});
    b.label("done");
    b.end_function();
    b.set_int(r_word, r);
    return r;
}

TEST(Interpreter, CallDepthLimit) {
    ProgsBuilder b;
    int r = BuildChain(b);
    VmEnv_Load(b);
    // No program statement passes the argument when the engine enters a function, so the test
    // writes it into the parameter word itself.
    pr_globals[OFS_PARM0] = 30;  // 31 active functions
    ASSERT_TRUE(VmEnv_Execute(r));

    pr_globals[OFS_PARM0] = 31;  // the 32nd is refused
    VmRun run = VmEnv_Run(r);
    EXPECT_FALSE(run.completed);
    EXPECT_NE(run.output.find("stack overflow\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Host_Error: Program error"), std::string::npos);
    // The dump lists the current function and the 32 records, the bottom one
    // holding no function.
    size_t lines = 0;
    // Stepping at by one after a match keeps find from returning the same place again. 31 saved
    // records name r and the current function is r as well, which gives the 32 lines.
    for (size_t at = 0; (at = run.output.find("chain.qc : r\n", at)) != std::string::npos; at++) lines++;
    EXPECT_EQ(lines, 32u);
    EXPECT_NE(run.output.find("<NO FUNCTION>\n"), std::string::npos);
    EXPECT_EQ(pr_call_depth, 0);
}

// Counting loop: i = n; do i = i - 1 while (i); return. Statements run:
// extra + 2n + 1.
int BuildCountdown(ProgsBuilder &b, float n, bool extra) {
    // The test comes after the subtraction, so n must be a whole number of at least 1; starting
    // from 0, i would go to -1 and miss zero. The extra store copies i to itself and only shifts
    // the statement count by one.
    int i = b.global("i", PTYPE_FLOAT);
    int fn = b.begin_function("loop");
    if (extra) b.op(OP_STORE_F, i, i);
    b.op(OP_STORE_F, b.cfloat(n), i);
    b.label("top");
    b.op(OP_SUB_F, i, b.cfloat(1), i);
    b.jump_if(i, "top");
    b.op(OP_RETURN);
    b.end_function();
    return fn;
}

TEST(Interpreter, RunawayCounter) {
    {
        ProgsBuilder b;
        int fn = BuildCountdown(b, 49998, true);  // 1 + 1 + 99,996 + 1 = 99,999
        VmEnv_Load(b);
        ASSERT_TRUE(VmEnv_Execute(fn));
    }
    {
        ProgsBuilder b;
        // The store and 2 * 49,999 = 99,998 loop statements make 99,999, so the counter reaches
        // its limit just as the RETURN is due, and the RETURN must not run.
        int fn = BuildCountdown(b, 49999, false);  // the 100,000th statement is the RETURN
        VmEnv_Load(b);
        VmRun run = VmEnv_Run(fn);
        EXPECT_FALSE(run.completed);
        EXPECT_NE(run.output.find("runaway loop error\n"), std::string::npos);
        // The statement printed is the last one that ran: the final IF.
        EXPECT_NE(run.output.find("IF         "), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("RETURN"), std::string::npos);
    }
}

// Loop of n calls after k spare statements: 6 statements per turn (store,
// call, the callee's add and return, subtract, test), 6n + k + 2 in all.
int BuildCallLoop(ProgsBuilder &b, int n, int k) {
    int inc = b.begin_function("inc", {1}, 1, "calls.qc");
    b.op(OP_ADD_F, b.param(0), b.cfloat(1), b.local(0));
    b.op(OP_RETURN, b.local(0));
    b.end_function();
    int inc_word = b.cint(inc), i = b.global("i", PTYPE_FLOAT);
    int fn = b.begin_function("main", {}, 0, "calls.qc");
    // These stores change nothing; they only shift which statement of a turn falls on the limit.
    for (int s = 0; s < k; s++) b.op(OP_STORE_F, i, i);
    b.op(OP_STORE_F, b.cfloat(float(n)), i);
    b.label("top");
    b.call(inc_word, {{i, 1}});
    b.op(OP_SUB_F, i, b.cfloat(1), i);
    b.jump_if(i, "top");
    b.op(OP_RETURN);
    b.end_function();
    return fn;
}

// Nested calls share the counter of the outer call.
TEST(Interpreter, RunawayCounterAcrossCalls) {
    // With n = 16666 and k = 1 the total is 99,996 + 3 = 99,999, which still completes. With k =
    // 0, 99,998 statements follow the first store: 16,666 full turns and 2 more, ending on the
    // call, so inc is already the current function. With k = 4, 99,994 follow the stores: 16,665
    // turns and 4 more, ending on inc's return, so inc has left the stack.
    struct Case {
        int n, k;
        bool completes;
        const char *last;  // the statement reported
        bool in_callee;    // the callee is on the stack
    } cases[] = {
        {16666, 1, true, nullptr, false},
        {20000, 0, false, "CALL1", true},   // the 99,999th statement is a call
        {20000, 4, false, "RETURN", false},  // ... or the callee's return
    };
    for (const Case &t : cases) {
        ProgsBuilder b;
        int fn = BuildCallLoop(b, t.n, t.k);
        VmEnv_Load(b);
        VmRun run = VmEnv_Run(fn);
        EXPECT_EQ(run.completed, t.completes) << t.k << run.output;
        if (t.completes) continue;
        // Position 0 means that the report opens with the last statement that ran.
        EXPECT_EQ(run.output.find(t.last), 0u) << run.output;
        EXPECT_NE(run.output.find("runaway loop error\n"), std::string::npos);
        EXPECT_EQ(run.output.find("calls.qc : inc\n") != std::string::npos, t.in_callee) << run.output;
    }
}

TEST(Interpreter, RunErrorsResetTheFramesForTheNextGame) {
    ProgsBuilder b;
    int fact_word = BuildFactorial(b);
    // deep(n) recurses n times and then calls the null function.
    int deep_word = b.temp();
    int deep = b.begin_function("deep", {1}, 4);
    b.jump_ifnot(b.param(0), "fail");
    b.op(OP_SUB_F, b.param(0), b.cfloat(1), b.local(0));
    b.call(deep_word, {{b.local(0), 1}});
    b.op(OP_RETURN);
    b.label("fail");
    // Function number 0 is the null function, so the error strikes with all activations of deep
    // still open.
    b.op(OP_CALL0, b.cint(0));
    b.end_function();
    b.set_int(deep_word, deep);
    int result = b.global("result", PTYPE_FLOAT);
    int main = b.begin_function("main");
    b.call(fact_word, {{b.cfloat(6), 1}});
    b.op(OP_STORE_F, OFS_RETURN, result);
    b.end_function();
    VmEnv_Load(b);
    // Each run fails with 21 functions active. If their frames were left behind, the second run
    // would already pass the depth limit and report a stack overflow in place of the null call.
    for (int i = 0; i < 5; i++) {
        pr_globals[OFS_PARM0] = 20;
        VmRun run = VmEnv_Run(deep);
        ASSERT_FALSE(run.completed);
        EXPECT_NE(run.output.find("NULL function\n"), std::string::npos);
        EXPECT_EQ(pr_call_depth, 0);
        EXPECT_EQ(pr_local_stack_used, 0);
    }
    // A recursive function after the failures shows that saving and restoring locals still works:
    // 6! is 720.
    ASSERT_TRUE(VmEnv_Execute(main));
    EXPECT_EQ(VmEnv_Float(result), 720);
}

// The saved words may fill the local stack exactly; one more is refused.
TEST(Interpreter, LocalStackHoldsExactlyItsWords) {
    struct Case {
        int outer_locals;  // words of the function the engine enters
        bool completes;    // with eight nested frames of 256 words each
    } cases[] = {{0, true}, {1, false}};
    for (const Case &t : cases) {
        SCOPED_TRACE(t.outer_locals);
        ProgsBuilder b;
        // One parameter and 255 locals make 256 words per activation, and the argument 7 below
        // gives eight activations: 2048 words. A single local in outer raises the need to 2049.
        int r = BuildChain(b, 255);
        int outer = b.begin_function("outer", {}, t.outer_locals);
        b.call(b.cint(r), {{b.cfloat(7), 1}});
        b.end_function();
        VmEnv_Load(b);
        // Ties the row values to the engine's constant, so a changed stack size fails here instead
        // of giving a puzzling result below.
        ASSERT_EQ(pr_functions[r].locals * 8, PR_LOCAL_STACK_WORDS);
        VmRun run = VmEnv_Run(outer);
        EXPECT_EQ(run.completed, t.completes) << run.output;
        EXPECT_EQ(run.output.find("locals stack overflow") != std::string::npos, !t.completes) << run.output;
        EXPECT_EQ(pr_local_stack_used, 0);
    }
}

TEST(Interpreter, LocalStackOverflow) {
    ProgsBuilder b;
    // Each frame saves 200 words, so eleven frames exceed the 2048 words.
    int r = BuildChain(b, 199);
    VmEnv_Load(b);
    // r(9) keeps ten activations, 2000 words, which fit; r(10) below needs 2200. Eleven
    // activations stay well under the depth limit, so only the local stack can refuse them.
    pr_globals[OFS_PARM0] = 9;
    ASSERT_TRUE(VmEnv_Execute(r));
    pr_globals[OFS_PARM0] = 10;
    VmRun run = VmEnv_Run(r);
    EXPECT_FALSE(run.completed);
    EXPECT_NE(run.output.find("PR_ExecuteProgram: locals stack overflow\n\n"), std::string::npos);
}

// Values a hostile program could use to reach memory it does not own.
TEST(Interpreter, BadOperandValuesAreRunErrors) {
    // a and b are raw words. For STOREP, a is the value and b the pointer. The program adds no
    // fields, so valid field words run from 0 to 100, and a vector at 99 would need word 101.
    struct Case {
        const char *label;
        int op;
        int32_t a, b;
        const char *message;
    } cases[] = {
        {"entity not a record", OP_INDIRECT_F, 4, PR_FIELD_WORD(health), "Bad entity reference 4"},
        {"entity past num_edicts", OP_INDIRECT_F, -1, 0, "Bad entity reference -1"},
        {"field past entityfields", OP_INDIRECT_F, 0, PROGS_SYSTEM_FIELDS, "Bad field 101"},
        {"vector field past the end", OP_INDIRECT_V, 0, PROGS_SYSTEM_FIELDS - 2, "Bad field 99"},
        {"negative field", OP_ADDRESS, 0, -1, "Bad field -1"},
        {"pointer into the header", OP_STOREP_F, 5, 0, "Bad pointer 0"},
        {"misaligned pointer", OP_STOREP_F, 5, PR_EDICT_HEADER + 1, "Bad pointer"},
        {"call past the table", OP_CALL0, 1000, 0, "Bad function 1000"},
        {"null call", OP_CALL1, 0, 0, "NULL function"},
        {"string offset", OP_NOT_S, 1 << 30, 0, "Bad string offset 1073741824"},
        {"negative string offset", OP_EQ_S, 0, -5, "Bad string offset -5"},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.label);
        ProgsBuilder b;
        int fn = b.begin_function("t");
        b.op(t.op, b.cint(t.a), b.cint(t.b), b.temp());
        b.end_function();
        VmEnv_Load(b);
        // ADDRESS on entity 0 is refused outside loading, so this state makes sure the negative
        // field is rejected for its number and not for belonging to the world.
        sv.state = SS_LOADING;
        VmRun run = VmEnv_Run(fn);
        EXPECT_FALSE(run.completed);
        EXPECT_NE(run.output.find(t.message), std::string::npos) << run.output;
    }
}

TEST(Interpreter, WorldFieldsAreWritableOnlyWhileLoading) {
    ProgsBuilder b;
    int fn = b.begin_function("t");
    // Entity reference 0 is the world. Taking the address is enough to be refused; no store has to
    // follow.
    b.op(OP_ADDRESS, b.cint(0), b.cint(PR_FIELD_WORD(health)), b.temp());
    b.end_function();
    VmEnv_Load(b);
    sv.state = SS_LOADING;
    EXPECT_TRUE(VmEnv_Execute(fn));
    sv.state = SS_ACTIVE;
    VmRun run = VmEnv_Run(fn);
    EXPECT_FALSE(run.completed);
    EXPECT_NE(run.output.find("assignment to world entity\n"), std::string::npos);
}

TEST(Interpreter, EngineCallOfAnInvalidFunction) {
    ProgsBuilder b;
    b.begin_function("t");
    b.end_function();
    VmEnv_Load(b);
    // The table holds the null function and t, which is number 1, so 2 is the first number past
    // the end. Both it and -1 must give the same error as 0.
    for (func_t fn : {0, 2, -1}) {
        VmRun run = VmEnv_Run(fn);
        EXPECT_FALSE(run.completed);
        EXPECT_NE(run.output.find("Host_Error: PR_ExecuteProgram: NULL function"), std::string::npos);
    }
}

// ---------------------------------------------------------------- builtins

int32_t seen_argc;
float seen_parm1;
// Leaves what it received in variables the test can read, and returns 99 through the return word
// as a game function would. Parameter slots are three words apart, room for a vector, so the
// second parameter begins at OFS_PARM0 + 3.
void TestBuiltin() {
    seen_argc = pr_argc;
    seen_parm1 = pr_globals[OFS_PARM0 + 3];
    pr_globals[OFS_RETURN] = 99;
}
void TraceOnBuiltin() { pr_trace = 1; }

// Ends the game the way the error builtins do: straight through Host_Error.
void AbortBuiltin() { Host_Error("Program error"); }

// Runs its own function again from the engine side, the way a builtin that
// moves an entity runs the touch function the program named: itself.
int reenter_left;
func_t reenter_fn;
// Testing before the decrement leaves the counter at -1 after a complete run, so it must be set
// again before each entry. A start value of n gives n + 1 entries, counting the engine's own.
void ReenterBuiltin() {
    if (reenter_left-- > 0) PR_ExecuteProgram(reenter_fn);
}

// The index is the builtin number that programs use, and slot 0 stays empty. The table is writable
// because one test swaps an entry for a while.
builtin_t test_builtins[5] = {nullptr, TestBuiltin, TraceOnBuiltin, AbortBuiltin, ReenterBuiltin};
constexpr int TEST_BUILTIN_COUNT = 5;

TEST(Interpreter, GameSideAbortsAlsoResetTheFrames) {
    pr_builtin_table = test_builtins;
    pr_builtin_count = TEST_BUILTIN_COUNT;
    ProgsBuilder b;
    int abort_word = b.cint(b.builtin("abort", 3));
    int deep_word = b.temp();
    int deep = b.begin_function("deep", {1}, 8);
    b.jump_ifnot(b.param(0), "fail");
    b.op(OP_SUB_F, b.param(0), b.cfloat(1), b.local(0));
    b.call(deep_word, {{b.local(0), 1}});
    b.op(OP_RETURN);
    b.label("fail");
    b.op(OP_CALL0, abort_word);
    b.end_function();
    b.set_int(deep_word, deep);
    VmEnv_Load(b);
    for (int i = 0; i < 3; i++) {
        pr_globals[OFS_PARM0] = 25;
        ASSERT_FALSE(VmEnv_Execute(deep));
        EXPECT_EQ(pr_call_depth, 0);
        EXPECT_EQ(pr_local_stack_used, 0);
    }
    pr_globals[OFS_PARM0] = 30;  // the full depth is available again
    // deep(30) keeps 31 functions active, as many as the limit allows, and then calls the builtin.
    // With one that returns normally the run must complete, so a builtin called by the program
    // takes no frame of its own.
    pr_builtin_table[3] = TestBuiltin;
    // A non-fatal check, so the shared table entry is put back below even when it fails.
    EXPECT_TRUE(VmEnv_Execute(deep));
    pr_builtin_table[3] = AbortBuiltin;
}

// A builtin the engine enters directly is a frame like a game function, so
// engine and builtin calling each other meet the same depth limit.
TEST(Interpreter, BuiltinEntryPointsCountAgainstTheCallDepth) {
    pr_builtin_table = test_builtins;
    pr_builtin_count = TEST_BUILTIN_COUNT;
    ProgsBuilder b;
    reenter_fn = b.builtin("reenter", 4);
    VmEnv_Load(b);
    // The repeated 31 after the refused 32 shows that the failure gave the whole depth back.
    struct Case {
        int entries;
        bool completes;
    } cases[] = {{31, true}, {32, false}, {31, true}};
    for (const Case &t : cases) {
        SCOPED_TRACE(t.entries);
        // The engine's entry is the first one, so one fewer is left for the builtin to make.
        reenter_left = t.entries - 1;
        VmRun run = VmEnv_Run(reenter_fn);
        EXPECT_EQ(run.completed, t.completes) << run.output;
        EXPECT_EQ(run.output.find("stack overflow\n") != std::string::npos, !t.completes) << run.output;
        if (!t.completes) {
            EXPECT_NE(run.output.find("builtins.qc : reenter\n"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("Host_Error: Program error"), std::string::npos);
        }
        EXPECT_EQ(pr_call_depth, 0);
        EXPECT_EQ(pr_xfunction, nullptr);
    }
}

// Statements are checked once at load; one changed afterwards still meets
// the dispatch's own refusal instead of running off the opcode table.
TEST(Interpreter, AnOpcodeOutsideTheTableIsARunError) {
    ProgsBuilder b;
    int fn = b.begin_function("t");
    int at = b.op(OP_STORE_F, 0, 0);
    b.end_function();
    VmEnv_Load(b);
    // Changes the loaded statement in memory, past the loader's checks; at is the statement number
    // that op returned.
    pr_statements[at].op = 200;
    VmRun run = VmEnv_Run(fn);
    EXPECT_FALSE(run.completed);
    EXPECT_NE(run.output.find("Bad opcode 200\n"), std::string::npos) << run.output;
}

TEST(Interpreter, BuiltinsAreCalledByNumber) {
    pr_builtin_table = test_builtins;
    pr_builtin_count = TEST_BUILTIN_COUNT;
    ProgsBuilder b;
    // Valid numbers end at TEST_BUILTIN_COUNT - 1, so the count itself is the first one outside
    // the table. The program still loads with it; the error appears only when the function is
    // called.
    int bi = b.cint(b.builtin("test", 1)), bad = b.cint(b.builtin("bad", TEST_BUILTIN_COUNT));
    int result = b.global("result", PTYPE_FLOAT);
    int fn = b.begin_function("t");
    b.call(bi, {{b.cfloat(1), 1}, {b.cfloat(2.5f), 1}});
    b.op(OP_STORE_F, OFS_RETURN, result);
    b.end_function();
    int fails = b.begin_function("fails");
    b.op(OP_CALL0, bad);
    b.end_function();
    VmEnv_Load(b);
    ASSERT_TRUE(VmEnv_Execute(fn));
    EXPECT_EQ(seen_argc, 2);
    EXPECT_EQ(seen_parm1, 2.5f);
    EXPECT_EQ(VmEnv_Float(result), 99);
    VmRun run = VmEnv_Run(fails);
    EXPECT_NE(run.output.find("Bad builtin call number\n"), std::string::npos);
}

TEST(Interpreter, TracePrintsEachStatementWithLabels) {
    pr_builtin_table = test_builtins;
    pr_builtin_count = TEST_BUILTIN_COUNT;
    ProgsBuilder b;
    int trace_on = b.cint(b.builtin("traceon", 2));
    int x = b.global("x", PTYPE_FLOAT), y = b.global("y", PTYPE_FLOAT);
    b.set_float(x, 3);
    int fn = b.begin_function("t");
    // Tracing is switched on from inside the running function, so the printing begins with the
    // statements after this call.
    b.op(OP_CALL0, trace_on);
    b.op(OP_ADD_F, x, x, y);
    b.op(OP_STORE_F, y, x);
    b.end_function();
    int quiet = b.begin_function("quiet");
    b.op(OP_CALL0, b.cint(b.builtin("test", 1)));
    b.op(OP_ADD_F, x, x, y);
    b.end_function();
    VmEnv_Load(b);
    EXPECT_EQ(std::string(PR_GlobalLabel(x)), std::to_string(x) + "(x)" + std::string(20 - 3 - std::to_string(x).size(), ' ') + " ");
    VmRun run = VmEnv_Run(fn);
    ASSERT_TRUE(run.completed);
    std::string xs = std::to_string(x), ys = std::to_string(y);
    // Pads a label to 20 columns plus a space. The text must not be longer than 20, or the
    // unsigned subtraction wraps and the string constructor throws.
    auto label_value = [](const std::string &text) { return text + std::string(20 - text.size(), ' ') + " "; };
    // Source operands show their value and the destination only its name. The add reads x = 3
    // twice, and the store after it then shows y as 6.0.
    std::string add_line = "ADD_F      " + label_value(xs + "(x)  3.0") + label_value(xs + "(x)  3.0") +
                           label_value(ys + "(y)") + "\n";
    EXPECT_NE(run.output.find(add_line), std::string::npos) << run.output;
    std::string store_line = "STORE_F    " + label_value(ys + "(y)  6.0") + label_value(xs + "(x)") + "\n";
    EXPECT_NE(run.output.find(store_line), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("DONE       "), std::string::npos) << run.output;
    EXPECT_EQ(pr_trace, 1);  // nothing turned it off

    // The next call starts with tracing off again: its statements after a
    // builtin (which could have turned tracing on) are not printed.
    VmRun second = VmEnv_Run(quiet);
    ASSERT_TRUE(second.completed);
    EXPECT_EQ(second.output, "");
}

TEST(Interpreter, ProfileCountsStatementsAndPrintsTheTenBusiest) {
    ProgsBuilder b;
    std::vector<int> fns;
    for (int i = 0; i < 12; i++) {
        fns.push_back(b.begin_function("f" + std::to_string(i)));
        // fi runs i of these self-copies and its DONE, so the counts are 1 to 12 and no two
        // functions tie for a place in the list.
        for (int s = 0; s < i; s++) b.op(OP_STORE_F, 0, 0);
        b.end_function();
    }
    VmEnv_Load(b);
    // Nothing has run yet, and functions with a zero count must not be listed.
    testing::internal::CaptureStdout();
    PR_Profile_f();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (int fn : fns) ASSERT_TRUE(VmEnv_Execute(fn));
    EXPECT_EQ(pr_functions[fns[11]].profile, 12);  // eleven stores and the DONE
    testing::internal::CaptureStdout();
    PR_Profile_f();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 12), "     12 f11\n");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10);
    // The ten lines are f11 down to f2, with counts 12 to 3. The newline in the search keeps f10
    // and f11 from matching.
    EXPECT_EQ(out.find("f1\n"), std::string::npos);
    // Printing clears the counts, including those of f0 and f1, which were not in the list.
    for (int fn : fns) EXPECT_EQ(pr_functions[fn].profile, 0);
}

}  // namespace
