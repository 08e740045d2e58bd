// The bytecode interpreter: the opcode list, call frames, run errors, the
// statement tracer and the "profile" command.
#pragma once

#include "core/common.h"
#include "server/progs_file.h"

// Operand kinds, used by the loader to range-check every statement once:
// N unused, W one global word, V three global words, J a relative jump.
// X(enum, printed name, a, b, c). The printed names are the tracer's.
#define PR_OPCODE_LIST(X)                  \
    X(OP_DONE, "DONE", V, N, N)            \
    X(OP_MUL_F, "MUL_F", W, W, W)          \
    X(OP_MUL_V, "MUL_V", V, V, W)          \
    X(OP_MUL_FV, "MUL_FV", W, V, V)        \
    X(OP_MUL_VF, "MUL_VF", V, W, V)        \
    X(OP_DIV, "DIV", W, W, W)              \
    X(OP_ADD_F, "ADD_F", W, W, W)          \
    X(OP_ADD_V, "ADD_V", V, V, V)          \
    X(OP_SUB_F, "SUB_F", W, W, W)          \
    X(OP_SUB_V, "SUB_V", V, V, V)          \
    X(OP_EQ_F, "EQ_F", W, W, W)            \
    X(OP_EQ_V, "EQ_V", V, V, W)            \
    X(OP_EQ_S, "EQ_S", W, W, W)            \
    X(OP_EQ_E, "EQ_E", W, W, W)            \
    X(OP_EQ_FNC, "EQ_FNC", W, W, W)        \
    X(OP_NE_F, "NE_F", W, W, W)            \
    X(OP_NE_V, "NE_V", V, V, W)            \
    X(OP_NE_S, "NE_S", W, W, W)            \
    X(OP_NE_E, "NE_E", W, W, W)            \
    X(OP_NE_FNC, "NE_FNC", W, W, W)        \
    X(OP_LE, "LE", W, W, W)                \
    X(OP_GE, "GE", W, W, W)                \
    X(OP_LT, "LT", W, W, W)                \
    X(OP_GT, "GT", W, W, W)                \
    X(OP_INDIRECT_F, "INDIRECT", W, W, W)  \
    X(OP_INDIRECT_V, "INDIRECT", W, W, V)  \
    X(OP_INDIRECT_S, "INDIRECT", W, W, W)  \
    X(OP_INDIRECT_ENT, "INDIRECT", W, W, W) \
    X(OP_INDIRECT_FLD, "INDIRECT", W, W, W) \
    X(OP_INDIRECT_FNC, "INDIRECT", W, W, W) \
    X(OP_ADDRESS, "ADDRESS", W, W, W)      \
    X(OP_STORE_F, "STORE_F", W, W, N)      \
    X(OP_STORE_V, "STORE_V", V, V, N)      \
    X(OP_STORE_S, "STORE_S", W, W, N)      \
    X(OP_STORE_ENT, "STORE_ENT", W, W, N)  \
    X(OP_STORE_FLD, "STORE_FLD", W, W, N)  \
    X(OP_STORE_FNC, "STORE_FNC", W, W, N)  \
    X(OP_STOREP_F, "STOREP_F", W, W, N)    \
    X(OP_STOREP_V, "STOREP_V", V, W, N)    \
    X(OP_STOREP_S, "STOREP_S", W, W, N)    \
    X(OP_STOREP_ENT, "STOREP_ENT", W, W, N) \
    X(OP_STOREP_FLD, "STOREP_FLD", W, W, N) \
    X(OP_STOREP_FNC, "STOREP_FNC", W, W, N) \
    X(OP_RETURN, "RETURN", V, N, N)        \
    X(OP_NOT_F, "NOT_F", W, N, W)          \
    X(OP_NOT_V, "NOT_V", V, N, W)          \
    X(OP_NOT_S, "NOT_S", W, N, W)          \
    X(OP_NOT_ENT, "NOT_ENT", W, N, W)      \
    X(OP_NOT_FNC, "NOT_FNC", W, N, W)      \
    X(OP_IF, "IF", W, J, N)                \
    X(OP_IFNOT, "IFNOT", W, J, N)          \
    X(OP_CALL0, "CALL0", W, N, N)          \
    X(OP_CALL1, "CALL1", W, N, N)          \
    X(OP_CALL2, "CALL2", W, N, N)          \
    X(OP_CALL3, "CALL3", W, N, N)          \
    X(OP_CALL4, "CALL4", W, N, N)          \
    X(OP_CALL5, "CALL5", W, N, N)          \
    X(OP_CALL6, "CALL6", W, N, N)          \
    X(OP_CALL7, "CALL7", W, N, N)          \
    X(OP_CALL8, "CALL8", W, N, N)          \
    X(OP_STATE, "STATE", W, W, N)          \
    X(OP_GOTO, "GOTO", J, N, N)            \
    X(OP_AND, "AND", W, W, W)              \
    X(OP_OR, "OR", W, W, W)                \
    X(OP_BITAND, "BITAND", W, W, W)        \
    X(OP_BITOR, "BITOR", W, W, W)

enum progs_opcode_t {
#define PR_OPCODE_ENUM(e, name, a, b, c) e,
    PR_OPCODE_LIST(PR_OPCODE_ENUM)
#undef PR_OPCODE_ENUM
    PR_OPCODE_COUNT
};
static_assert(PR_OPCODE_COUNT == 66);

enum pr_operand_kind_t { PR_OPERAND_N, PR_OPERAND_W, PR_OPERAND_V, PR_OPERAND_J };

struct pr_opcode_info_t {
    const char *name;
    uint8_t operand[3];  // pr_operand_kind_t of a, b, c
};

constexpr pr_opcode_info_t pr_opcode_info[PR_OPCODE_COUNT] = {
#define PR_OPCODE_INFO(e, name, a, b, c) {name, {PR_OPERAND_##a, PR_OPERAND_##b, PR_OPERAND_##c}},
    PR_OPCODE_LIST(PR_OPCODE_INFO)
#undef PR_OPCODE_INFO
};

// ------------------------------------------------------------ call frames
constexpr int PR_MAX_CALL_DEPTH = 32;
constexpr int PR_LOCAL_STACK_WORDS = 2048;
// Statements one outer call of PR_ExecuteProgram may start before it is
// stopped as a runaway; 99,999 of them run.
constexpr int PR_RUNAWAY_LIMIT = 100000;

struct pr_call_frame_t {
    int32_t statement;           // pr_current_statement when the frame was entered
    progs_function_t *function;  // pr_xfunction then
};

extern progs_function_t *pr_xfunction;
extern int pr_current_statement;
extern int pr_call_depth;
extern pr_call_frame_t pr_call_frames[PR_MAX_CALL_DEPTH + 1];
extern int32_t pr_local_stack[PR_LOCAL_STACK_WORDS];
extern int pr_local_stack_used;
extern int pr_trace;
extern int pr_argc;

// ---------------------------------------------------------------- builtins
// An engine function the program calls by number; it reads its parameters
// from the parameter words and writes its result to OFS_RETURN.
typedef void (*builtin_t)();
constexpr int PR_BUILTIN_COUNT = 79;
// Indexed by builtin number; installed by server/builtins.cpp, and tests may
// point it at a table of their own.
extern builtin_t *pr_builtin_table;
extern int pr_builtin_count;

// Runs function fnum to completion; re-entered by builtins that run touches.
void PR_ExecuteProgram(func_t fnum);
// Prints the statement and the call stack, then ends the game with
// Host_Error("Program error").
K_NORETURN void PR_RunError(const char *fmt, ...) K_PRINTF(1, 2);
// Bad data of the game program or its level, found by the engine: the
// calling program's run error while a program runs (a builtin met it),
// otherwise the end of the game with the message.
K_NORETURN void PR_DataError(const char *fmt, ...) K_PRINTF(1, 2);
// Forgets every call in progress. The host calls it whenever it abandons a
// game (a longjmp leaves the frames of abandoned calls counted otherwise);
// PR_RunError and PR_LoadProgs call it themselves.
void PR_AbandonExecution();

void PR_TraceStatement(const progs_statement_t *s);
const char *PR_GlobalLabel(int index);
const char *PR_GlobalLabelWithValue(int index);
void PR_Profile_f();
