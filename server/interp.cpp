#include "server/interp.h"

#include <cstdarg>
#include <cstring>

#include "core/console.h"
#include "core/host.h"
#include "core/sys.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"

progs_function_t *pr_xfunction;
// Index of the statement that errors and call records refer to. The loop updates it just where it
// is needed, so between those points it may name an earlier statement.
int pr_current_statement;
int pr_call_depth;
// The extra element gives PrintStackTrace room for the running function above the saved callers.
pr_call_frame_t pr_call_frames[PR_MAX_CALL_DEPTH + 1];
// Holds the words that entered functions displaced from their fixed places in pr_globals, for
// LeaveFunction to put back.
int32_t pr_local_stack[PR_LOCAL_STACK_WORDS];
int pr_local_stack_used;
int pr_trace;
// The argument count of the latest call. It is not saved across nested runs, so a builtin that
// needs it should read it before calling back into the program.
int pr_argc;

// An error does not unwind through LeaveFunction, so the stacks are emptied by hand; otherwise the
// next run would start with depth and local space already used up.
void PR_AbandonExecution() {
    pr_call_depth = 0;
    pr_local_stack_used = 0;
    pr_trace = 0;
    pr_xfunction = nullptr;
}

// ------------------------------------------------------------- reporting

static const char *FunctionText(int32_t s) {
    const char *p = PR_CheckedString(s);
    // A report still needs some text when the name's offset is bad.
    return p ? p : "?";
}

static void PrintStackTrace() {
    if (pr_call_depth <= 0) {
        Con_Printf("<NO STACK>\n");
        return;
    }
    int depth = pr_call_depth > PR_MAX_CALL_DEPTH ? PR_MAX_CALL_DEPTH : pr_call_depth;
    // Each record holds the caller, so the running function is added on top. If the engine runs A
    // and A calls B, an error in B prints B, then A, then <NO FUNCTION> for the record made when
    // nothing was running.
    pr_call_frames[depth].function = pr_xfunction;
    for (int i = depth; i >= 0; i--) {
        const progs_function_t *f = pr_call_frames[i].function;
        if (!f)
            Con_Printf("<NO FUNCTION>\n");
        else
            Con_Printf("%12s : %s\n", FunctionText(f->s_file), FunctionText(f->s_name));
    }
}

void PR_RunError(const char *fmt, ...) {
    char message[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(message, sizeof(message), fmt, ap);
    va_end(ap);

    // The index may be out of range or no program loaded, and the report must not read outside the
    // statement table.
    if (progs && pr_current_statement >= 0 && pr_current_statement < progs->statement_count)
        PR_TraceStatement(&pr_statements[pr_current_statement]);
    // Has to come before PR_AbandonExecution, which resets the depth and the function the trace is
    // built from.
    PrintStackTrace();
    Con_Printf("%s\n", message);
    // The frames of every call in progress are abandoned with the game.
    PR_AbandonExecution();
    Host_Error("Program error");
}

// A builtin that met the data ends the game as its program's run error, so
// that the trace shows the call; outside a program the text alone does.
static void RunErrorInAProgram(const char *text) {
    if (pr_call_depth > 0) PR_RunError("%s", text);
}

void PR_DataError(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Host_ErrorAfter(RunErrorInAProgram, fmt, ap);
}

// Labels are padded to 20 columns and one more blank.
static void PadLabel(char *line, int size) {
    // "28(self)" has 8 characters, is filled to 20 and ends up 21 long; a label of 25 gets just
    // the single blank. Both steps leave room for the terminator.
    int n = K_strlen(line);
    while (n < 20 && n < size - 2) line[n++] = ' ';
    if (n < size - 1) line[n++] = ' ';
    line[n] = 0;
}

const char *PR_GlobalLabel(int index) {
    static char line[128];
    const progs_def_t *def = ED_GlobalDefForOffset(index);
    if (def)
        snprintf(line, sizeof(line), "%i(%s)", index, FunctionText(def->s_name));
    else
        snprintf(line, sizeof(line), "%i(?)", index);
    PadLabel(line, sizeof(line));
    return line;
}

const char *PR_GlobalLabelWithValue(int index) {
    // This buffer is separate from that of PR_GlobalLabel, but two calls to this function share
    // it, so the first text must be copied before the second call.
    static char line[512];
    const progs_def_t *def = ED_GlobalDefForOffset(index);
    if (def)
        snprintf(line, sizeof(line), "%i(%s)%s", index, FunctionText(def->s_name),
                 PR_DescribeValue(def->type, reinterpret_cast<const eval_t *>(&pr_globals[index])));
    else
        snprintf(line, sizeof(line), "%i(?)", index);
    PadLabel(line, sizeof(line));
    return line;
}

void PR_TraceStatement(const progs_statement_t *s) {
    char line[1024];
    int n = 0;
    line[0] = 0;
    // Copies the text at once, which lets the label functions reuse their static buffers. The
    // length is measured again after a cut, so n stays inside the line and further additions have
    // no effect once it is full.
    auto add = [&](const char *text) {
        snprintf(line + n, sizeof(line) - n, "%s", text);
        n = K_strlen(line);
    };
    if (s->op < PR_OPCODE_COUNT) {
        add(pr_opcode_info[s->op].name);
        add(" ");
        // A name of 5 characters gets one blank and 5 more, so operands start at column 11 after
        // names of up to 10.
        for (int i = K_strlen(pr_opcode_info[s->op].name); i < 10; i++) add(" ");
    }
    char branch[32];
    // The b of a conditional and the a of a goto are distances in statements, not globals, and
    // must not be looked up as labels.
    if (s->op == OP_IF || s->op == OP_IFNOT) {
        add(PR_GlobalLabelWithValue(s->a));
        snprintf(branch, sizeof(branch), "branch %i", s->b);
        add(branch);
    } else if (s->op == OP_GOTO) {
        snprintf(branch, sizeof(branch), "branch %i", s->a);
        add(branch);
    } else if (s->op >= OP_STORE_F && s->op <= OP_STORE_FNC) {
        add(PR_GlobalLabelWithValue(s->a));
        // The destination is shown without a value, since the trace is printed before the
        // statement runs and would show the old contents.
        add(PR_GlobalLabel(s->b));
    } else {
        // An operand of 0 is taken as unused and left out.
        if (s->a) add(PR_GlobalLabelWithValue(s->a));
        if (s->b) add(PR_GlobalLabelWithValue(s->b));
        if (s->c) add(PR_GlobalLabel(s->c));
    }
    Con_Printf("%s\n", line);
}

// Finds the largest count again and again, zeroing each one found so that the next pass finds the
// next. Counts of 5, 9 and 9 come out as the first 9, the second 9, then 5. Ten lines are printed,
// but the passes go on until no positive count is left, so each report starts a fresh measurement.
void PR_Profile_f() {
    if (!progs) return;
    int printed = 0;
    for (;;) {
        progs_function_t *best = nullptr;
        int32_t max = 0;
        for (int i = 0; i < progs->function_count; i++) {
            if (pr_functions[i].profile > max) {
                max = pr_functions[i].profile;
                best = &pr_functions[i];
            }
        }
        if (!best) return;
        if (printed < 10) Con_Printf("%7i %s\n", best->profile, FunctionText(best->s_name));
        printed++;
        best->profile = 0;
    }
}

// ----------------------------------------------------------- call frames

// Records what is current as a call record. Every frame counts against the
// one depth limit: game functions, and builtins the engine runs as entry
// points, which can reach the engine and so the VM again (walking runs
// touches).
static void PushFrame() {
    pr_call_frames[pr_call_depth].statement = pr_current_statement;
    pr_call_frames[pr_call_depth].function = pr_xfunction;
    pr_call_depth++;
    // Tested after the record is stored, so the depth reaches the limit only on the way into the
    // error: with a limit of 32, the 32nd nested call fails. The last element of pr_call_frames is
    // never used for a record.
    if (pr_call_depth >= PR_MAX_CALL_DEPTH) PR_RunError("stack overflow");
}

// Makes the newest call record current again; returns its statement.
static int PopFrame() {
    // Restores the function but not pr_current_statement; the caller decides when to set that from
    // the result.
    pr_call_depth--;
    pr_xfunction = pr_call_frames[pr_call_depth].function;
    return pr_call_frames[pr_call_depth].statement;
}

// Saves the function's locals, copies its parameters in and returns its
// first statement.
static int EnterFunction(progs_function_t *f) {
    // Pushed first, while pr_xfunction and pr_current_statement still describe the caller.
    PushFrame();

    int count = f->locals;
    if (pr_local_stack_used + count > PR_LOCAL_STACK_WORDS)
        PR_RunError("PR_ExecuteProgram: locals stack overflow\n");
    // A function's locals sit at fixed globals, so a recursive call would overwrite those of the
    // outer one. They are saved before the parameters are copied over them. With 10 words in use
    // and 5 locals, words 10 to 14 are filled and 15 are then in use.
    memcpy(&pr_local_stack[pr_local_stack_used], &pr_globals[f->parm_start], size_t(count) * 4);
    pr_local_stack_used += count;

    int32_t *g = reinterpret_cast<int32_t *>(pr_globals);
    // Arguments arrive OFS_PARM_STRIDE words apart but are stored without gaps: sizes 1, 3 and 1
    // with parm_start 100 go to 100, 101 to 103, and 104.
    int o = f->parm_start;
    for (int i = 0; i < f->numparms; i++)
        for (int j = 0; j < f->parm_size[i]; j++) g[o++] = g[OFS_PARM0 + i * OFS_PARM_STRIDE + j];

    pr_xfunction = f;
    return f->first_statement;
}

// Restores the caller's view of the locals and returns the statement that
// made the call.
static int LeaveFunction() {
    if (pr_call_depth <= 0) Sys_Error("prog stack underflow");
    // Read before PopFrame, which makes pr_xfunction the caller.
    int count = pr_xfunction->locals;
    pr_local_stack_used -= count;
    if (pr_local_stack_used < 0) PR_RunError("PR_ExecuteProgram: locals stack underflow\n");
    memcpy(&pr_globals[pr_xfunction->parm_start], &pr_local_stack[pr_local_stack_used], size_t(count) * 4);
    return PopFrame();
}

// ------------------------------------------------------ checked accesses

// The record of an entity operand; statements address nothing else.
static inline edict_t *Entity(int32_t ref) {
    // The unsigned form sends negative references past the limit. It is the same rule as in
    // PR_CheckedEdict, but a failure here is a run error.
    uint32_t r = uint32_t(ref);
    if (r >= uint32_t(sv.num_edicts) * uint32_t(pr_edict_size) || r % uint32_t(pr_edict_size))
        PR_RunError("Bad entity reference %i", ref);
    return reinterpret_cast<edict_t *>(reinterpret_cast<byte *>(sv.edicts) + r);
}

static inline int32_t Field(int32_t field, int words) {
    // With 100 variable words, a vector of 3 may start at 97 at the latest. A negative offset
    // becomes a huge unsigned number and is refused by the same comparison.
    if (uint32_t(field) > uint32_t(progs->entityfields - words)) PR_RunError("Bad field %i", field);
    return field;
}

// The entity-variable words a program pointer designates.
static inline int32_t *Pointer(int32_t ptr, int words) {
    uint32_t p = uint32_t(ptr);
    // The place within the record must lie in the variables, not in the engine's header, be a
    // multiple of 4 and leave room for all the words. With a 100-byte header and 600-byte records
    // filled to the end, 1196 is valid for one word, but a vector there would run into the next
    // record.
    uint32_t rel = p % uint32_t(pr_edict_size);
    if (p >= uint32_t(sv.num_edicts) * uint32_t(pr_edict_size) || rel < uint32_t(PR_EDICT_HEADER) || (rel & 3) ||
        rel + 4u * words > uint32_t(PR_EDICT_HEADER + 4 * progs->entityfields))
        PR_RunError("Bad pointer %i", ptr);
    return reinterpret_cast<int32_t *>(reinterpret_cast<byte *>(sv.edicts) + p);
}

static void CallBuiltin(const progs_function_t *f) {
    // Builtins are stored as negative statement numbers: -5 selects table entry 5. Negating as
    // unsigned is defined even for the lowest integer, and the result then fails the range test.
    uint32_t n = 0u - uint32_t(f->first_statement);
    if (n >= uint32_t(pr_builtin_count)) PR_RunError("Bad builtin call number");
    pr_builtin_table[n]();
}

// -------------------------------------------------------------- execution

void PR_ExecuteProgram(func_t fnum) {
    if (!progs || fnum <= 0 || fnum >= progs->function_count) {
        // The entity in self is printed first, as it usually shows whose function was missing.
        // PR_CheckedEdict is used so that a bad self does not raise a second error inside this
        // one.
        if (progs && pr_global_struct->self_entity) {
            edict_t *self = PR_CheckedEdict(pr_global_struct->self_entity);
            if (self) ED_Print(self);
        }
        Host_Error("PR_ExecuteProgram: NULL function");
    }
    progs_function_t *f = &pr_functions[fnum];
    pr_trace = 0;
    // Runs can nest, so the end is recognised by depth and not by an empty stack. Entered at depth
    // 2, the function runs at 3; a return from 4 to 3 continues the loop and a return to 2 leaves
    // it.
    int exit_depth = pr_call_depth;
    // Each run has its own allowance, so a nested run uses none of the outer one's.
    int runaway = PR_RUNAWAY_LIMIT - 1;  // statements this call may still run

    if (f->first_statement < 0) {
        // A builtin named as an entry point runs like a call without
        // parameters, in a frame of its own.
        PushFrame();
        pr_xfunction = f;
        pr_argc = 0;
        CallBuiltin(f);
        // Gives the interrupted statement back to the outer run, whose errors would otherwise name
        // the wrong one.
        pr_current_statement = PopFrame();
        return;
    }

    const progs_statement_t *const statements = pr_statements;
    float *const g = pr_globals;  // fixed while a program is loaded
    const progs_statement_t *st = statements + EnterFunction(f);
    // Statements are credited to the running function's profile when it
    // changes, from the runaway counter, so the loop does not read and write
    // one memory word for every statement. (A run error loses the count of
    // its last stretch.)
    progs_function_t *xf = pr_xfunction;
    int counted = runaway;
    auto credit = [&] {
        // If counted is 500 and runaway has fallen to 480, 20 statements are credited. The
        // unsigned sum lets a very large profile wrap where signed addition would overflow.
        xf->profile = int32_t(uint32_t(xf->profile) + uint32_t(counted - runaway));
        counted = runaway;
    };

    // pr_current_statement names the statement for run errors, builtins and
    // call records; only statements that can fail or call out record it, so
    // the arithmetic ones stay cheap.
#define RECORD_STATEMENT() (pr_current_statement = int(st - statements))
    // Counted after each statement, while st still names it, so that the
    // error is reported at the last statement that ran and the one that
    // would exceed the limit never starts. Jumps count before they move st.
#define COUNT_STATEMENT()                                \
    if (__builtin_expect(--runaway == 0, 0)) {           \
        RECORD_STATEMENT();                              \
        credit();                                        \
        PR_RunError("runaway loop error");               \
    }
    // Only builtins change pr_trace (nested calls clear it), so it is read
    // again after each of them instead of before every statement.
    int trace = 0;

    for (;;) {
        if (__builtin_expect(trace, 0)) PR_TraceStatement(st);
        // All three addresses are formed for every opcode, even where a field is a jump distance;
        // the cases read just those that are real operands.
        eval_t *a = reinterpret_cast<eval_t *>(g + st->a);
        eval_t *b = reinterpret_cast<eval_t *>(g + st->b);
        eval_t *c = reinterpret_cast<eval_t *>(g + st->c);

        switch (st->op) {
        case OP_ADD_F:
            c->_float = a->_float + b->_float;
            break;
        case OP_ADD_V: {
            // All components are computed before any is stored, because c may overlap a or b. The
            // other vector cases keep the same order.
            float x = a->vector[0] + b->vector[0], y = a->vector[1] + b->vector[1], z = a->vector[2] + b->vector[2];
            c->vector[0] = x;
            c->vector[1] = y;
            c->vector[2] = z;
            break;
        }
        case OP_SUB_F:
            c->_float = a->_float - b->_float;
            break;
        case OP_SUB_V: {
            float x = a->vector[0] - b->vector[0], y = a->vector[1] - b->vector[1], z = a->vector[2] - b->vector[2];
            c->vector[0] = x;
            c->vector[1] = y;
            c->vector[2] = z;
            break;
        }
        case OP_MUL_F:
            c->_float = a->_float * b->_float;
            break;
        case OP_MUL_V:
            c->_float = a->vector[0] * b->vector[0] + a->vector[1] * b->vector[1] + a->vector[2] * b->vector[2];
            break;
        case OP_MUL_FV: {
            float s = a->_float, x = b->vector[0], y = b->vector[1], z = b->vector[2];
            c->vector[0] = s * x;
            c->vector[1] = s * y;
            c->vector[2] = s * z;
            break;
        }
        case OP_MUL_VF: {
            float s = b->_float, x = a->vector[0], y = a->vector[1], z = a->vector[2];
            c->vector[0] = x * s;
            c->vector[1] = y * s;
            c->vector[2] = z * s;
            break;
        }
        case OP_DIV:
            c->_float = a->_float / b->_float;
            break;
        case OP_BITAND:
            // Flags are kept as floats, so both sides are truncated to integers first: 6.0 and 3.0
            // give 2.0 here and 7.0 for OP_BITOR.
            c->_float = float(PR_TruncToInt(a->_float) & PR_TruncToInt(b->_float));
            break;
        case OP_BITOR:
            c->_float = float(PR_TruncToInt(a->_float) | PR_TruncToInt(b->_float));
            break;

        case OP_GE:
            c->_float = a->_float >= b->_float;
            break;
        case OP_LE:
            c->_float = a->_float <= b->_float;
            break;
        case OP_GT:
            c->_float = a->_float > b->_float;
            break;
        case OP_LT:
            c->_float = a->_float < b->_float;
            break;
        case OP_AND:
            // Both operands were computed by earlier statements, so nothing is short-circuited at
            // this point.
            c->_float = a->_float != 0 && b->_float != 0;
            break;
        case OP_OR:
            c->_float = a->_float != 0 || b->_float != 0;
            break;

        case OP_NOT_F:
            c->_float = a->_float == 0;
            break;
        case OP_NOT_V:
            c->_float = a->vector[0] == 0 && a->vector[1] == 0 && a->vector[2] == 0;
            break;
        case OP_NOT_S:
            RECORD_STATEMENT();
            // A string is false when its offset is 0 or its text is empty.
            c->_float = a->string == 0 || !*PR_GetString(a->string);
            break;
        case OP_NOT_FNC:
        case OP_NOT_ENT:
            c->_float = a->_int == 0;
            break;

        case OP_EQ_F:
            c->_float = a->_float == b->_float;
            break;
        case OP_EQ_V:
            c->_float = a->vector[0] == b->vector[0] && a->vector[1] == b->vector[1] && a->vector[2] == b->vector[2];
            break;
        case OP_EQ_S:
            RECORD_STATEMENT();
            // Compares the texts, so equal strings at different offsets match.
            c->_float = !K_strcmp(PR_GetString(a->string), PR_GetString(b->string));
            break;
        case OP_EQ_E:
        case OP_EQ_FNC:
            c->_float = a->_int == b->_int;
            break;
        case OP_NE_F:
            c->_float = a->_float != b->_float;
            break;
        case OP_NE_V:
            c->_float = a->vector[0] != b->vector[0] || a->vector[1] != b->vector[1] || a->vector[2] != b->vector[2];
            break;
        case OP_NE_S:
            RECORD_STATEMENT();
            // Stores the comparison result itself: nonzero when the texts differ, but not
            // necessarily 1.
            c->_float = float(K_strcmp(PR_GetString(a->string), PR_GetString(b->string)));
            break;
        case OP_NE_E:
        case OP_NE_FNC:
            c->_float = a->_int != b->_int;
            break;

        case OP_STORE_F:
        case OP_STORE_ENT:
        case OP_STORE_FLD:
        case OP_STORE_S:
        case OP_STORE_FNC:
            // Copied as an integer word, so the bits arrive unchanged whatever the type.
            b->_int = a->_int;
            break;
        case OP_STORE_V: {
            int32_t x = reinterpret_cast<int32_t *>(a)[0], y = reinterpret_cast<int32_t *>(a)[1],
                    z = reinterpret_cast<int32_t *>(a)[2];
            reinterpret_cast<int32_t *>(b)[0] = x;
            reinterpret_cast<int32_t *>(b)[1] = y;
            reinterpret_cast<int32_t *>(b)[2] = z;
            break;
        }

        case OP_STOREP_F:
        case OP_STOREP_ENT:
        case OP_STOREP_FLD:
        case OP_STOREP_S:
        case OP_STOREP_FNC:
            RECORD_STATEMENT();
            *Pointer(b->_int, 1) = a->_int;
            break;
        case OP_STOREP_V: {
            RECORD_STATEMENT();
            // The pointer is an ordinary program value and is checked at each store, here for all
            // three words before the first is written.
            int32_t *p = Pointer(b->_int, 3);
            int32_t x = reinterpret_cast<int32_t *>(a)[0], y = reinterpret_cast<int32_t *>(a)[1],
                    z = reinterpret_cast<int32_t *>(a)[2];
            p[0] = x;
            p[1] = y;
            p[2] = z;
            break;
        }

        case OP_ADDRESS: {
            RECORD_STATEMENT();
            edict_t *ed = Entity(a->edict);
            // The first record may be changed while the level is being set up, but not once the
            // server is active.
            if (ed == sv.edicts && sv.state == SS_ACTIVE) PR_RunError("assignment to world entity");
            // The result is a byte offset from sv.edicts, the form Pointer takes apart again. With
            // a 100-byte header, field 10 of the entity at 1200 gives 1200 + 100 + 40 = 1340.
            c->_int = a->edict + PR_EDICT_HEADER + 4 * Field(b->_int, 1);
            break;
        }

        case OP_INDIRECT_F:
        case OP_INDIRECT_ENT:
        case OP_INDIRECT_FLD:
        case OP_INDIRECT_S:
        case OP_INDIRECT_FNC: {
            RECORD_STATEMENT();
            edict_t *ed = Entity(a->edict);
            // Reading has no test for the first record; that restriction applies to OP_ADDRESS
            // alone.
            c->_int = ED_FieldWord(ed, Field(b->_int, 1))->_int;
            break;
        }
        case OP_INDIRECT_V: {
            RECORD_STATEMENT();
            edict_t *ed = Entity(a->edict);
            const int32_t *w = &ED_FieldWord(ed, Field(b->_int, 3))->_int;
            int32_t x = w[0], y = w[1], z = w[2];
            reinterpret_cast<int32_t *>(c)[0] = x;
            reinterpret_cast<int32_t *>(c)[1] = y;
            reinterpret_cast<int32_t *>(c)[2] = z;
            break;
        }

        case OP_IFNOT:
            // The raw word is tested, so one opcode serves floats, entities and functions. A float
            // of -0.0 has its sign bit set and counts as true here, although OP_NOT_F treats it as
            // zero.
            if (!a->_int) {
                COUNT_STATEMENT();
                // The distance is relative to this statement: -3 at statement 50 leads to 47. The
                // continue skips the count and the step at the end of the loop, as the count is
                // already taken.
                st += st->b;
                continue;
            }
            break;
        case OP_IF:
            if (a->_int) {
                COUNT_STATEMENT();
                st += st->b;
                continue;
            }
            break;
        case OP_GOTO:
            COUNT_STATEMENT();
            st += st->a;
            continue;

        case OP_CALL0:
        case OP_CALL1:
        case OP_CALL2:
        case OP_CALL3:
        case OP_CALL4:
        case OP_CALL5:
        case OP_CALL6:
        case OP_CALL7:
        case OP_CALL8: {
            RECORD_STATEMENT();
            // The opcodes are consecutive, so the distance from OP_CALL0 is the number of
            // arguments.
            pr_argc = st->op - OP_CALL0;
            func_t fn = a->function;
            if (!fn) PR_RunError("NULL function");
            if (fn < 0 || fn >= progs->function_count) PR_RunError("Bad function %i", fn);
            progs_function_t *callee = &pr_functions[fn];
            if (callee->first_statement < 0) {
                // A builtin called by a statement gets no call record: pr_xfunction remains the
                // caller, and the loop goes on with the next statement.
                CallBuiltin(callee);
                trace = pr_trace;
                break;
            }
            // The call counts for the caller; when it was the last one
            // allowed, the callee is entered but its first statement refused.
            runaway--;
            // Must come before xf changes, or the caller's statements would be added to the
            // callee.
            credit();
            st = statements + EnterFunction(callee);
            xf = pr_xfunction;
            if (__builtin_expect(runaway == 0, 0)) PR_RunError("runaway loop error");
            continue;
        }

        case OP_DONE:
        case OP_RETURN: {
            RECORD_STATEMENT();
            int32_t *w = reinterpret_cast<int32_t *>(g);
            // Three words are copied whatever the type, since a vector may be returned. This
            // happens before LeaveFunction, because a may be a local that the restored words
            // overwrite.
            int32_t x = a->_int, y = reinterpret_cast<int32_t *>(a)[1], z = reinterpret_cast<int32_t *>(a)[2];
            w[OFS_RETURN] = x;
            w[OFS_RETURN + 1] = y;
            w[OFS_RETURN + 2] = z;
            runaway--;
            credit();
            int caller = LeaveFunction();
            // Tested before the runaway check, so a run that finishes on its last allowed
            // statement still succeeds.
            if (pr_call_depth == exit_depth) {
                pr_current_statement = caller;
                return;
            }
            if (__builtin_expect(runaway == 0, 0)) PR_RunError("runaway loop error");
            pr_current_statement = caller;
            // The record names the call itself, so execution resumes one further: a call at 200
            // continues at 201.
            st = statements + caller + 1;
            xf = pr_xfunction;
            continue;
        }

        case OP_STATE: {
            RECORD_STATEMENT();
            edict_t *ed = Entity(pr_global_struct->self_entity);
            // Schedules the entity in self to think a tenth of a second later and sets its frame
            // and think function in one statement. The sum is made in double and rounded once.
            ed->v.next_think = float(double(pr_global_struct->server_time) + 0.1);
            if (a->_float != ed->v.frame) ed->v.frame = a->_float;
            ed->v.think_fn = b->function;
            break;
        }

        default:
            // The loader refused every opcode outside the table, and no table
            // the program can write overlaps the statements; this stays a run
            // error all the same.
            RECORD_STATEMENT();
            PR_RunError("Bad opcode %i", st->op);
        }
        // Reached by statements that fall through to their successor; taken jumps, calls into
        // program functions and returns do their own counting and use continue.
        COUNT_STATEMENT();
        st++;
    }
#undef COUNT_STATEMENT
#undef RECORD_STATEMENT
}
