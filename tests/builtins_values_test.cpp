// Builtins that compute values: the table itself, angles, rounding, text,
// vectors, random numbers, variables, prints and the error builtins.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/mathlib.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/server.h"
#include "support/builtin_call.h"
#include "support/core_env.h"
#include "support/vm_env.h"

namespace {

// All calls made through one BuiltinProgram leave their value in the same result words, so read it
// before running the next function. A vector takes three words, with i choosing the component.
float Result(const BuiltinProgram &p, int i = 0) { return VmEnv_Float(p.result + i); }
// Returns a copy, so the text survives a later builtin that overwrites the engine's own string.
std::string ResultString(const BuiltinProgram &p) { return PR_GetString(VmEnv_Int(p.result)); }

TEST(BuiltinTable, UnusedNumbersAreRunErrorsAndAliasesShareTheirFunction) {
    ASSERT_EQ(pr_builtin_count, 79);
    const int unused[] = {0, 5, 33, 39, 42, 50, 60, 61, 62, 63, 64, 65, 66, 71};
    // A function record cannot name builtin 0 (first statement 0 is a
    // statement), so it is checked by its entry.
    for (int n : unused) {
        // Every unused number must hold the very same function as entry 5, not merely one that
        // fails in a similar way.
        EXPECT_EQ(pr_builtin_table[n], pr_builtin_table[5]) << n;
        if (n == 0) continue;
        BuiltinProgram p;
        int fn = p.call(n);
        VmEnv_Load(p.b);
        VmRun r = VmEnv_Run(fn);
        EXPECT_FALSE(r.completed) << n;
        EXPECT_NE(r.output.find("unimplemented bulitin\n"), std::string::npos) << n << r.output;
    }
    EXPECT_EQ(pr_builtin_table[75], pr_builtin_table[20]);
    EXPECT_EQ(pr_builtin_table[76], pr_builtin_table[19]);
    EXPECT_EQ(pr_builtin_table[77], pr_builtin_table[68]);
    // The reverse check: an entry outside the list, from 1 to 78, must not be the error function.
    // Whoever implements or drops a builtin has to update the list above too.
    for (int n = 1; n < 79; n++) {
        bool is_unused = false;
        for (int u : unused) is_unused |= u == n;
        if (!is_unused) {
            EXPECT_NE(pr_builtin_table[n], pr_builtin_table[0]) << n;
        }
    }
}

// Builtin 13 returns the yaw alone, while 51 returns pitch, yaw and a roll of 0. Expected angles
// are whole degrees, compared exactly. For (3, -0.5) the angle is about -9.46: cut toward zero it
// is -9, and adding 360 gives 351. Rounding down would give 350. Without x and y the yaw is 0 and
// the pitch is 90 for a positive z, otherwise 270, which is also the answer for the zero vector.
TEST(BuiltinValues, YawAndAnglesOfVectors) {
    struct Case {
        float x, y, z;
        float yaw;
        float pitch;
    } cases[] = {
        {-1, -1, 0, 225, 0}, {0, 0, 5, 0, 90}, {0, 0, -1, 0, 270}, {1, 0, 0, 0, 0},    {0, 1, 0, 90, 0},
        {-1, 0, 0, 180, 0},  {0, -1, 0, 270, 0}, {1, 1, 0, 45, 0},  {1, 0, 1, 0, 45},   {1, 0, -1, 0, 315},
        {0, 0, 0, 0, 270},   {3, -0.5f, 0, 351, 0},
    };
    for (const Case &c : cases) {
        BuiltinProgram p;
        int yaw = p.call(13, {p.v(c.x, c.y, c.z)});
        int angles = p.call(51, {p.v(c.x, c.y, c.z)});
        VmEnv_Load(p.b);
        ASSERT_TRUE(VmEnv_Execute(yaw));
        EXPECT_EQ(Result(p), c.yaw) << c.x << " " << c.y << " " << c.z;
        ASSERT_TRUE(VmEnv_Execute(angles));
        EXPECT_EQ(Result(p, 0), c.pitch) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(Result(p, 1), c.yaw) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(Result(p, 2), 0);
    }
}

// Builtin 36 rounds halves away from zero, 37 rounds down, 38 rounds up and 43 gives the absolute
// value. The input 3e10 does not fit a 32-bit integer and must come back unchanged, so rounding
// cannot simply pass through an int.
TEST(BuiltinValues, RoundingAndAbsoluteValue) {
    struct Case {
        int builtin;
        float in, out;
    } cases[] = {
        {36, 2.5f, 3},   {36, -2.5f, -3},  {36, 2.4f, 2},  {36, -0.4f, 0},   {36, 3e10f, 3e10f},
        {37, -1.5f, -2}, {37, 1.9f, 1},    {38, 1.2f, 2},  {38, -1.2f, -1},  {43, -3, 3},
        {43, 4, 4},
    };
    for (const Case &c : cases) {
        BuiltinProgram p;
        int fn = p.call(c.builtin, {p.f(c.in)});
        VmEnv_Load(p.b);
        ASSERT_TRUE(VmEnv_Execute(fn));
        EXPECT_EQ(Result(p), c.out) << c.builtin << " of " << c.in;
    }
    // The sign bit is cleared: -0 becomes +0.
    BuiltinProgram p;
    int fn = p.call(43, {p.f(-0.0f)});
    VmEnv_Load(p.b);
    ASSERT_TRUE(VmEnv_Execute(fn));
    // Comparing with 0 would not do here, since -0 and +0 compare equal; only the sign bit tells
    // them apart.
    EXPECT_FALSE(std::signbit(Result(p)));
}

// Whole numbers print without a fraction; others print with one decimal, padded to five
// characters. 0.25 is exact in binary and lies halfway, so it prints as 0.2. Vector components
// always take the padded form, even when whole.
TEST(BuiltinValues, NumbersAndVectorsAsTextShareOneBoundedString) {
    struct Case {
        int builtin;
        float x, y, z;
        const char *text;
    } cases[] = {
        {26, 3, 0, 0, "3"},       {26, 2.5f, 0, 0, "  2.5"},
        {26, -1, 0, 0, "-1"},     {26, 0.25f, 0, 0, "  0.2"},
        {27, 1, 2, 3, "'  1.0   2.0   3.0'"},
    };
    for (const Case &c : cases) {
        BuiltinProgram p;
        int fn = c.builtin == 26 ? p.call(26, {p.f(c.x)}) : p.call(27, {p.v(c.x, c.y, c.z)});
        VmEnv_Load(p.b);
        ASSERT_TRUE(VmEnv_Execute(fn));
        EXPECT_EQ(ResultString(p), c.text);
        // The result is the offset of the one shared buffer, so a program that keeps it sees the
        // text of whichever call came last.
        EXPECT_EQ(VmEnv_Int(p.result), pr_temp_string_ofs);
    }

    // The largest floats need more than the 128 bytes: the text is cut.
    BuiltinProgram p;
    // Each component prints as a sign, 39 digits and ".0", 42 characters. Three of them with two
    // spaces and two quotes make 130, so 127 remain beside the terminating zero.
    int fn = p.call(27, {p.v(-FLT_MAX, -FLT_MAX, -FLT_MAX)});
    int small = p.call(26, {p.f(7)});
    VmEnv_Load(p.b);
    ASSERT_TRUE(VmEnv_Execute(fn));
    std::string text = ResultString(p);
    EXPECT_EQ(text.size(), 127u);
    EXPECT_EQ(text.substr(0, 5), "'-340");
    // A later call overwrites the same string.
    ASSERT_TRUE(VmEnv_Execute(small));
    EXPECT_STREQ(pr_temp_string, "7");
}

// The inputs have whole lengths: 9 + 16 + 144 is 169, whose root is 13, and (3, 4, 0) has length
// 5. The zero vector has no direction and must give zeros instead of a division by zero.
TEST(BuiltinValues, VectorLengthAndUnitVector) {
    BuiltinProgram p;
    int length = p.call(12, {p.v(3, 4, 12)});
    int unit = p.call(9, {p.v(3, 4, 0)});
    int zero = p.call(9, {p.v(0, 0, 0)});
    VmEnv_Load(p.b);
    ASSERT_TRUE(VmEnv_Execute(length));
    EXPECT_EQ(Result(p), 13);
    ASSERT_TRUE(VmEnv_Execute(unit));
    EXPECT_FLOAT_EQ(Result(p, 0), 0.6f);
    EXPECT_FLOAT_EQ(Result(p, 1), 0.8f);
    EXPECT_EQ(Result(p, 2), 0);
    ASSERT_TRUE(VmEnv_Execute(zero));
    for (int i = 0; i < 3; i++) EXPECT_EQ(Result(p, i), 0);
}

TEST(BuiltinValues, RandomFractionFollowsTheLibraryGenerator) {
    BuiltinProgram p;
    int fn = p.call(7);
    VmEnv_Load(p.b);
    // The expected values are drawn first, then the same seed is set again so the program meets
    // the same sequence. This holds only while the builtin calls rand() once per run and nothing
    // else draws in between.
    srand(1234);
    float expected[50];
    // The mask leaves 0 to 32767, so dividing by 32767 can reach both 0 and 1; the bounds below
    // therefore include both ends.
    for (float &e : expected) e = float(rand() & 0x7fff) / 32767.0f;
    srand(1234);
    for (float e : expected) {
        ASSERT_TRUE(VmEnv_Execute(fn));
        EXPECT_EQ(Result(p), e);
        EXPECT_GE(Result(p), 0);
        EXPECT_LE(Result(p), 1);
    }
}

// A yaw of 90 turns forward onto the +y axis and leaves up on +z. The checks allow a small error
// because the cosine of 90 degrees does not come out as exactly zero in floating point.
TEST(BuiltinValues, AngleVectorsFillTheThreeGlobals) {
    BuiltinProgram p;
    int fn = p.call(1, {p.v(0, 90, 0)});
    VmEnv_Load(p.b);
    ASSERT_TRUE(VmEnv_Execute(fn));
    const float *forward = pr_global_struct->forward_vector, *up = pr_global_struct->up_vector;
    EXPECT_NEAR(forward[0], 0, 1e-6);
    EXPECT_NEAR(forward[1], 1, 1e-6);
    EXPECT_NEAR(up[2], 1, 1e-6);
    EXPECT_NEAR(DotProduct(pr_global_struct->right_vector, forward), 0, 1e-6);
}

TEST(BuiltinValues, VariablesAndLocalCommands) {
    BuiltinProgram p;
    int set = p.call(72, {p.s("scratch1"), p.s("4.5")});
    int get = p.call(45, {p.s("scratch1")});
    int missing = p.call(45, {p.s("no_such_variable")});
    int queue = p.call(46, {p.s("echo queued by the program\n")});
    VmEnv_Load(p.b);
    ASSERT_TRUE(VmEnv_Execute(set));
    EXPECT_STREQ(Cvar_VariableString("scratch1"), "4.5");
    ASSERT_TRUE(VmEnv_Execute(get));
    EXPECT_EQ(Result(p), 4.5f);
    ASSERT_TRUE(VmEnv_Execute(missing));
    EXPECT_EQ(Result(p), 0);
    ASSERT_TRUE(VmEnv_Execute(queue));
    // Builtin 46 only queues its text; running the command buffer executes it. The space before
    // the newline comes from echo, which puts one after each word.
    EXPECT_EQ(CoreEnv_Run(""), "queued by the program \n");
}

TEST(BuiltinValues, DeveloperPrintJoinsItsArgumentsUpTo255Characters) {
    BuiltinProgram p;
    int joined = p.call(25, {p.s("one "), p.s("two "), p.s("three\n")});
    // Three parts of 100 characters make 300, so the cut at 255 falls inside the third.
    std::string part(100, 'x');
    int cut = p.call(25, {p.s(part), p.s(part), p.s(part)});
    VmEnv_Load(p.b);
    // Cvar_Set finds variables by name, so this one has to be registered first.
    Cvar_RegisterVariable(&developer);
    Cvar_Set("developer", "1");
    VmRun r = VmEnv_Run(joined);
    EXPECT_EQ(r.output, "one two three\n");
    r = VmEnv_Run(cut);
    EXPECT_EQ(r.output, std::string(255, 'x'));
    Cvar_Set("developer", "0");
    r = VmEnv_Run(joined);
    EXPECT_EQ(r.output, "");
}

TEST(BuiltinValues, BreakPrintsAndGoesOn) {
    BuiltinProgram p;
    int fn = p.call(6);
    VmEnv_Load(p.b);
    VmRun r = VmEnv_Run(fn);
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.output, "break statement\n");
}

// Functions made by call() are named t0, t1 and so on in order of creation, which is where the
// names in the messages come from. Builtin 10 leaves self allocated, while 11 frees it, so the run
// of 10 has to come first.
TEST(BuiltinValues, ErrorBuiltinsReportTheCallerAndSelfThenEndTheGame) {
    BuiltinProgram p;
    int error = p.call(10, {p.s("bad "), p.s("thing")});
    int object_error = p.call(11, {p.s("broken")});
    VmEnv_Load(p.b);
    edict_t *self = ED_Alloc();
    self->v.health = 5;
    int n = NUM_FOR_EDICT(self);
    // The global lives in the loaded program, so it is set after VmEnv_Load, and it holds a
    // program reference rather than the entity number.
    pr_global_struct->self_entity = EDICT_TO_PROG(self);

    VmRun r = VmEnv_Run(error);
    EXPECT_FALSE(r.completed);
    EXPECT_NE(r.output.find("======SERVER ERROR in t0:\nbad thing\n\nEDICT " + std::to_string(n) + ":\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Host_Error: Program error\n"), std::string::npos) << r.output;
    EXPECT_EQ(self->free, 0);

    r = VmEnv_Run(object_error);
    EXPECT_FALSE(r.completed);
    EXPECT_NE(r.output.find("======OBJECT ERROR in t1:\nbroken\n"), std::string::npos) << r.output;
    EXPECT_EQ(self->free, 1);
}

TEST(BuiltinValues, StatementTraceIsSwitchedByTheProgram) {
    BuiltinProgram p;
    // The function is built by hand because both switches and the stores between them must run
    // within one call.
    int on = p.b.builtin("traceon", 29), off = p.b.builtin("traceoff", 30);
    int marker = p.b.global("marker", PTYPE_FLOAT);
    int fn = p.b.begin_function("traced");
    p.b.call(p.b.cint(on));
    p.b.op(OP_STORE_F, p.b.cfloat(7), marker);
    p.b.call(p.b.cint(off));
    p.b.op(OP_STORE_F, p.b.cfloat(8), marker);
    p.b.end_function();
    VmEnv_Load(p.b);
    VmRun r = VmEnv_Run(fn);
    ASSERT_TRUE(r.completed);
    EXPECT_NE(r.output.find("STORE_F"), std::string::npos) << r.output;
    // Equal first and last positions mean the opcode was printed exactly once: for the store of 7,
    // not for the store of 8.
    EXPECT_EQ(r.output.find("STORE_F"), r.output.rfind("STORE_F")) << r.output;  // only while on
    EXPECT_EQ(pr_trace, 0);
}

TEST(BuiltinValues, EntityParametersAreCheckedLikeOperands) {
    BuiltinProgram p;
    auto bad = p.slot("bad");
    int remove = p.call(15, {bad});
    int origin = p.call(2, {bad, p.v(1, 2, 3)});
    VmEnv_Load(p.b);
    for (int fn : {remove, origin}) {
        // A negative reference, one that falls inside a record, and two on record boundaries, 5
        // and 600 records along. Each must be refused by both builtins with its own value in the
        // message.
        for (int32_t ref : {-pr_edict_size, 3, pr_edict_size * 5, pr_edict_size * 600}) {
            G_INT(bad.first) = ref;
            VmRun r = VmEnv_Run(fn);
            EXPECT_FALSE(r.completed) << ref;
            EXPECT_NE(r.output.find("Bad entity reference " + std::to_string(ref)), std::string::npos) << r.output;
        }
    }
}

}  // namespace
