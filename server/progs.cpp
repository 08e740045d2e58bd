/*
 * Binds the bytes of progs.dat in place as the running game program, gives the engine string space
 * next to it, and answers look-ups of its definitions by name or offset. PR_BindProgs first drops
 * the previous program, then fixes the header's byte order, binds and cross-checks the tables,
 * converts them, checks their contents and at last opens the string space; each step relies on the
 * ones before it. A string_t is an offset from pr_strings, for program and engine strings alike.
 * Failed checks go through LoadFailed, which has PR_UnloadProgs clear the shared pointers, and
 * look-ups then find nothing.
 */
#include "server/progs.h"

#include <cstdarg>

#include "core/cmd.h"
#include "core/console.h"
#include "core/crc.h"
#include "core/cvar.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "core/zone.h"
#include "server/edict.h"
#include "server/interp.h"
#include "server/server.h"

// This and the table pointers below point into the loaded file and own nothing. They are null
// while no program is bound, and progs is the one the look-ups test.
progs_header_t *progs;
progs_statement_t *pr_statements;
progs_def_t *pr_globaldefs;
progs_def_t *pr_fielddefs;
progs_function_t *pr_functions;
char *pr_strings;
// The same memory as pr_global_struct: here as numbered words, there as the named globals at the
// front of the block.
float *pr_globals;
progs_globals_t *pr_global_struct;
// Bytes from one edict record to the next, header and alignment padding included; 0 without a
// program.
int pr_edict_size;
uint16_t pr_crc;

// One buffer for the whole level, at a fixed offset: writing new text into it changes what every
// string_t equal to pr_temp_string_ofs reads as.
char *pr_temp_string;
string_t pr_temp_string_ofs;

cvar_t nomonsters = {"nomonsters", "0"};
cvar_t gamecfg = {"gamecfg", "0"};
cvar_t scratch1 = {"scratch1", "0"};
cvar_t scratch2 = {"scratch2", "0"};
cvar_t scratch3 = {"scratch3", "0"};
cvar_t scratch4 = {"scratch4", "0"};
cvar_t savedgamecfg = {"savedgamecfg", "0", 1};
cvar_t saved1 = {"saved1", "0", 1};
cvar_t saved2 = {"saved2", "0", 1};
cvar_t saved3 = {"saved3", "0", 1};
cvar_t saved4 = {"saved4", "0", 1};

// ------------------------------------------------------------ string space

// An engine string area: [start, start + size) in offsets from pr_strings.
// Its last byte is never written, so every string in it ends inside it.
struct string_area_t {
    int32_t start;
    int32_t size;
};

// Areas are hunk blocks of one level, allocated in rising address order, so
// the table stays sorted by start for the binary search.
constexpr int MAX_STRING_AREAS = 1024;
// Short strings share an area, so a string normally costs neither a hunk block nor a table entry
// of its own.
constexpr int ENGINE_AREA_SIZE = 16 * 1024;
constexpr int SLOT_NAME_SIZE = 32;

static struct {
    int32_t program_size;  // bytes of the program's own string block
    string_area_t areas[MAX_STRING_AREAS];
    int area_count;
    char *cursor;          // next free byte of the newest area
    int left;              // bytes free there, the reserved last byte excluded
    char *slot_names;      // MAX_CLIENTS cells of SLOT_NAME_SIZE bytes
} strspace;

// A string_t has 32 bits while two pointers can lie further apart, so the distance is
// range-checked before it is narrowed.
static int32_t OffsetOf(const char *p) {
    ptrdiff_t d = p - pr_strings;
    if (d < INT32_MIN || d > INT32_MAX) Sys_Error("PR_SetEngineString: string out of reach");
    return int32_t(d);
}

// Makes a fresh block the current area. What was left in the previous one is given up, though its
// strings stay valid because its table entry remains.
static void NewEngineArea(int size) {
    if (strspace.area_count == MAX_STRING_AREAS) Sys_Error("PR_AllocEngineString: too many strings");
    char *block = static_cast<char *>(Hunk_AllocName(size, "strings"));
    string_area_t *a = &strspace.areas[strspace.area_count++];
    a->start = OffsetOf(block);
    a->size = size;
    // PR_CheckedString's binary search would miss strings if the starts did not rise, so a break
    // in the order stops the engine here.
    if (strspace.area_count > 1 && a->start <= a[-1].start) Sys_Error("PR_AllocEngineString: areas out of order");
    strspace.cursor = block;
    strspace.left = size - 1;
}

// Turns an offset into a pointer, or null if it lies neither in the program's block nor in an
// engine area. It can be used to probe an offset, whereas PR_GetString makes a bad one the
// program's run error.
const char *PR_CheckedString(string_t s) {
    // The unsigned compare also sends negative offsets on to the area search, since they become
    // huge values.
    if (uint32_t(s) < uint32_t(strspace.program_size)) return pr_strings + s;
    int lo = 0, hi = strspace.area_count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const string_area_t *a = &strspace.areas[mid];
        // With areas at [50000, 66384) and [70000, 86384), offset 68000 is past the first and
        // before the second, so lo passes hi and the result is null.
        if (s < a->start) {
            hi = mid - 1;
        } else if (int64_t(s) - a->start >= a->size) {
            lo = mid + 1;
        } else {
            return pr_strings + s;
        }
    }
    return nullptr;
}

const char *PR_GetString(string_t s) {
    const char *p = PR_CheckedString(s);
    if (!p) PR_RunError("Bad string offset %i", s);
    return p;
}

// Reserves length characters plus a terminator, which is already written; the caller fills in the
// rest. Nothing is freed singly: the space lasts until the level's hunk memory is released.
char *PR_AllocEngineString(int length, string_t *offset) {
    if (length < 0) length = 0;
    // The 2 covers the terminator and the area's reserved last byte. A length of 20000 gets an
    // area of 20002 bytes, of which 20001 are usable and all are taken at once.
    if (length + 1 > strspace.left) NewEngineArea(length + 2 > ENGINE_AREA_SIZE ? length + 2 : ENGINE_AREA_SIZE);
    char *p = strspace.cursor;
    strspace.cursor += length + 1;
    strspace.left -= length + 1;
    p[length] = 0;
    if (offset) *offset = OffsetOf(p);
    return p;
}

// Gives an engine string an offset the program can hold. Null becomes 0, text already in string
// space keeps its own offset, and other text is copied, so later changes to the caller's buffer
// don't show.
string_t PR_SetEngineString(const char *s) {
    if (!s) return 0;
    ptrdiff_t d = s - pr_strings;
    // The range test comes before the cast, as a truncated distance could land on an unrelated
    // valid string.
    if (d >= INT32_MIN && d <= INT32_MAX && PR_CheckedString(string_t(d)) == s) return string_t(d);
    string_t ofs;
    int length = K_strlen(s);
    // The terminator is not copied, because PR_AllocEngineString has already set it.
    K_memcpy(PR_AllocEngineString(length, &ofs), s, length);
    return ofs;
}

// Rewrites the slot's fixed cell, so renaming uses no new string space and offsets handed out
// earlier for that slot read as the new name.
string_t PR_SetSlotName(int slot, const char *name) {
    if (slot < 0 || slot >= MAX_CLIENTS) Sys_Error("PR_SetSlotName: bad slot %i", slot);
    char *cell = strspace.slot_names + slot * SLOT_NAME_SIZE;
    K_strncpy(cell, name ? name : "", SLOT_NAME_SIZE);
    return OffsetOf(cell);
}

// Needs pr_strings bound, since offsets are measured from it. The area count is cleared first so
// that the new area isn't compared with one of an earlier level.
static void ResetStringSpace(int program_size) {
    strspace.program_size = program_size;
    strspace.area_count = 0;
    strspace.left = 0;
    NewEngineArea(ENGINE_AREA_SIZE);
    // The length leaves out the terminator, which PR_AllocEngineString adds, so the buffer is
    // PR_TEMP_STRING_SIZE bytes in all. The slot cells below are sized the same way.
    pr_temp_string = PR_AllocEngineString(PR_TEMP_STRING_SIZE - 1, &pr_temp_string_ofs);
    strspace.slot_names = PR_AllocEngineString(MAX_CLIENTS * SLOT_NAME_SIZE - 1, nullptr);
}

// ------------------------------------------------------------------ loader

// The field definitions the engine looked up by name most recently; a miss is
// cached too, so absent optional fields cost nothing per frame.
static struct {
    progs_def_t *def;
    char name[64];
} field_value_cache[2];
// The entry the next miss overwrites, 0 or 1 in turn.
static int field_value_cache_next;

// The cached definitions point into the program file, so they must go whenever the program does.
static void ForgetCachedFields() {
    for (auto &entry : field_value_cache) {
        entry.def = nullptr;
        entry.name[0] = 0;
    }
}

// Clears every pointer into the program and its string space but frees no memory. Calling it with
// nothing loaded, or after a load that stopped halfway, is fine.
void PR_UnloadProgs() {
    PR_AbandonExecution();
    ForgetCachedFields();
    progs = nullptr;
    pr_statements = nullptr;
    pr_globaldefs = nullptr;
    pr_fielddefs = nullptr;
    pr_functions = nullptr;
    pr_strings = nullptr;
    pr_globals = nullptr;
    pr_global_struct = nullptr;
    pr_edict_size = 0;
    pr_temp_string = nullptr;
    pr_temp_string_ofs = 0;
    strspace.program_size = 0;
    strspace.area_count = 0;
    strspace.cursor = nullptr;
    strspace.left = 0;
    strspace.slot_names = nullptr;
}

// The file comes from the game directory, often a mod's: a refusal ends the
// attempt to start the level, not the engine. What was bound so far points
// into the refused file, so nothing of it may stay reachable.
K_NORETURN static void LoadFailed(const char *fmt, ...) K_PRINTF(1, 2);
static void LoadFailed(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Host_ErrorAfter([](const char *) { PR_UnloadProgs(); }, fmt, ap);
}

// Binds one table after checking that count records of recsize bytes starting
// at offset lie inside the file and are aligned for their widest member.
static void *BindTable(byte *data, int size, int offset, int count, int recsize, int align, const char *name) {
    // The offset is tested first so that size - offset can't be negative, and the product is
    // 64-bit so that a huge count can't wrap. In a 1000-byte file, 12 records of 8 bytes fit at
    // offset 900 (96 of 100 bytes), but 13 do not.
    if (offset < 0 || count < 0 || offset > size || int64_t(count) * recsize > size - offset)
        LoadFailed("PR_LoadProgs: %s lies outside progs.dat", name);
    // Testing the offset alone is enough because PR_BindProgs has checked that the data itself
    // starts on a 4-byte boundary.
    if (offset % align) LoadFailed("PR_LoadProgs: %s is misaligned", name);
    return data + offset;
}

// The byte range of one table in the file.
struct table_span_t {
    const char *name;
    // Half-open: end is the first byte after the table.
    int64_t start, end;
};

// The program writes its globals at run time, and everything else in the
// file is trusted once checked: a file whose tables share bytes would let
// the program rewrite checked counts, statements or function records, so no
// two non-empty tables (the header counted) may overlap.
static void CheckTablesApart() {
    const progs_header_t *h = progs;
    const table_span_t spans[] = {
        {"header", 0, int64_t(sizeof(progs_header_t))},
        {"statements", h->statements_offset,
         h->statements_offset + int64_t(h->statement_count) * int64_t(sizeof(progs_statement_t))},
        {"global definitions", h->globaldefs_offset,
         h->globaldefs_offset + int64_t(h->globaldef_count) * int64_t(sizeof(progs_def_t))},
        {"field definitions", h->fielddefs_offset,
         h->fielddefs_offset + int64_t(h->fielddef_count) * int64_t(sizeof(progs_def_t))},
        {"function table", h->functions_offset,
         h->functions_offset + int64_t(h->function_count) * int64_t(sizeof(progs_function_t))},
        {"string block", h->strings_offset, h->strings_offset + int64_t(h->strings_size)},
        {"globals", h->globals_offset, h->globals_offset + int64_t(h->global_count) * 4},
    };
    constexpr int count = int(sizeof spans / sizeof spans[0]);
    for (int i = 0; i < count; i++) {
        for (int j = i + 1; j < count; j++) {
            const table_span_t &a = spans[i], &b = spans[j];
            // An empty table inside another would otherwise count as an overlap: [150, 150)
            // against [100, 200) passes both tests below.
            if (a.start == a.end || b.start == b.end) continue;
            // Tables that merely touch are accepted: for [100, 200) and [200, 300), 200 < 200 is
            // false.
            if (a.start < b.end && b.start < a.end) LoadFailed("PR_LoadProgs: %s and %s overlap", a.name, b.name);
        }
    }
}

// Checking where a name starts is enough, since the string block is known to end in a zero byte.
// Negative offsets fail as huge unsigned values.
static bool ValidName(int32_t s) { return uint32_t(s) < uint32_t(progs->strings_size); }

// Swaps the tables to the machine's byte order in place, so it must run once per load, and after
// CheckTablesApart: shared bytes would be swapped twice.
static void ConvertTables() {
    for (int i = 0; i < progs->statement_count; i++) {
        progs_statement_t *s = &pr_statements[i];
        s->op = uint16_t(LittleShort(s->op));
        s->a = int16_t(LittleShort(s->a));
        // The sign is kept because a jump's distance may be negative.
        s->b = int16_t(LittleShort(s->b));
        s->c = int16_t(LittleShort(s->c));
    }
    for (int i = 0; i < progs->function_count; i++) {
        progs_function_t *f = &pr_functions[i];
        f->first_statement = LittleLong(f->first_statement);
        f->parm_start = LittleLong(f->parm_start);
        f->s_name = LittleLong(f->s_name);
        f->s_file = LittleLong(f->s_file);
        f->numparms = LittleLong(f->numparms);
        f->locals = LittleLong(f->locals);
    }
    for (int i = 0; i < progs->globaldef_count; i++) {
        progs_def_t *d = &pr_globaldefs[i];
        d->type = uint16_t(LittleShort(d->type));
        // Unsigned, so offsets from 32768 to 65535 don't turn negative and slip under the upper
        // bound in CheckDefinitions.
        d->ofs = uint16_t(LittleShort(d->ofs));
        d->s_name = LittleLong(d->s_name);
    }
    for (int i = 0; i < progs->fielddef_count; i++) {
        progs_def_t *d = &pr_fielddefs[i];
        d->type = uint16_t(LittleShort(d->type));
        if (d->type & DEF_SAVEGLOBAL) LoadFailed("PR_LoadProgs: pr_fielddefs[i].type & DEF_SAVEGLOBAL");
        d->ofs = uint16_t(LittleShort(d->ofs));
        d->s_name = LittleLong(d->s_name);
    }
    // Globals hold floats, offsets and indexes alike, so they are swapped as plain words without
    // regard to type.
    int32_t *words = reinterpret_cast<int32_t *>(pr_globals);
    for (int i = 0; i < progs->global_count; i++) words[i] = LittleLong(words[i]);
}

static void CheckDefinitions() {
    for (int i = 0; i < progs->globaldef_count; i++) {
        const progs_def_t *d = &pr_globaldefs[i];
        // The whole value must fit: with 1000 globals, a three-word value may start at 997 but not
        // at 998.
        if (d->ofs + PR_TypeSize(d->type) > progs->global_count || !ValidName(d->s_name))
            LoadFailed("PR_LoadProgs: bad global definition %i", i);
    }
    for (int i = 0; i < progs->fielddef_count; i++) {
        const progs_def_t *d = &pr_fielddefs[i];
        if (d->ofs + PR_TypeSize(d->type) > progs->entityfields || !ValidName(d->s_name))
            LoadFailed("PR_LoadProgs: bad field definition %i", i);
    }
}

// Checks that each function's locals and parameters lie inside the globals. A negative
// first_statement or numparms passes; with a negative count, no parameter sizes are read.
static void CheckFunctions() {
    for (int i = 0; i < progs->function_count; i++) {
        const progs_function_t *f = &pr_functions[i];
        int64_t end = int64_t(f->parm_start) + f->locals;
        bool ok = f->parm_start >= 0 && f->locals >= 0 && end <= progs->global_count &&
                  f->numparms <= PROGS_MAX_PARMS && ValidName(f->s_name) && ValidName(f->s_file);
        // Function 0 stands for "none" and is never entered.
        if (i > 0 && f->first_statement >= progs->statement_count) ok = false;
        // Parameters are laid end to end from parm_start: sizes 3, 1 and 3 from word 100 end at
        // 107.
        int64_t parm_end = f->parm_start;
        // The sizes are read only once the count is known to fit their array.
        for (int p = 0; ok && p < f->numparms; p++) {
            if (f->parm_size[p] > 3) ok = false;
            parm_end += f->parm_size[p];
        }
        if (!ok || parm_end > progs->global_count) LoadFailed("PR_LoadProgs: bad function %i", i);
    }
}

static bool OperandOk(int kind, int value, int index) {
    switch (kind) {
    case PR_OPERAND_W:
        return value >= 0 && value < progs->global_count;
    case PR_OPERAND_V:
        return value >= 0 && value + 2 < progs->global_count;
    case PR_OPERAND_J:
        // Jumps count from the statement that holds them: -3 in statement 10 leads to statement 7.
        return index + value >= 0 && index + value < progs->statement_count;
    default:
        return true;
    }
}

// Every operand index and jump target is checked here once, so the
// interpreter addresses globals without testing them again.
static void CheckStatements() {
    for (int i = 0; i < progs->statement_count; i++) {
        const progs_statement_t *s = &pr_statements[i];
        if (s->op >= PR_OPCODE_COUNT) LoadFailed("PR_LoadProgs: bad opcode in statement %i", i);
        const pr_opcode_info_t *info = &pr_opcode_info[s->op];
        if (!OperandOk(info->operand[0], s->a, i) || !OperandOk(info->operand[1], s->b, i) ||
            !OperandOk(info->operand[2], s->c, i))
            LoadFailed("PR_LoadProgs: bad operand in statement %i", i);
    }
    // Execution never runs past the table: the last statement cannot fall through.
    if (progs->statement_count > 0) {
        int op = pr_statements[progs->statement_count - 1].op;
        // IF, IFNOT and the calls are refused here because execution can go on to the statement
        // after them.
        if (op != OP_DONE && op != OP_RETURN && op != OP_GOTO)
            LoadFailed("PR_LoadProgs: statement %i runs off the end", progs->statement_count - 1);
    }
}

// Takes the file's bytes, which are modified in place and must stay allocated while the program is
// in use.
void PR_BindProgs(byte *data, int size) {
    // The previous program lived on the level memory that was just released.
    PR_UnloadProgs();
    CRC_Init(&pr_crc);
    // Runs before any byte is swapped, so the checksum is that of the file as stored, whatever the
    // machine's byte order.
    for (int i = 0; i < size; i++) CRC_ProcessByte(&pr_crc, data[i]);

    if (size < int(sizeof(progs_header_t))) LoadFailed("PR_LoadProgs: progs.dat is too short");
    if (reinterpret_cast<uintptr_t>(data) % 4) LoadFailed("PR_LoadProgs: progs.dat is misaligned");
    progs = reinterpret_cast<progs_header_t *>(data);
    int32_t *header = reinterpret_cast<int32_t *>(data);
    for (int i = 0; i < PROGS_HEADER_WORDS; i++) header[i] = LittleLong(header[i]);

    if (progs->version != PROG_VERSION)
        LoadFailed("progs.dat has wrong version number (%i should be %i)", progs->version, PROG_VERSION);
    if (progs->system_crc != PROG_SYSTEM_CRC)
        LoadFailed("progs.dat system vars have been modified, progdefs is out of date");

    pr_functions = static_cast<progs_function_t *>(BindTable(data, size, progs->functions_offset,
                                                             progs->function_count, sizeof(progs_function_t), 4,
                                                             "function table"));
    pr_strings = static_cast<char *>(
        BindTable(data, size, progs->strings_offset, progs->strings_size, 1, 1, "string block"));
    pr_globaldefs = static_cast<progs_def_t *>(BindTable(data, size, progs->globaldefs_offset,
                                                         progs->globaldef_count, sizeof(progs_def_t), 4,
                                                         "global definitions"));
    pr_fielddefs = static_cast<progs_def_t *>(BindTable(data, size, progs->fielddefs_offset,
                                                        progs->fielddef_count, sizeof(progs_def_t), 4,
                                                        "field definitions"));
    pr_statements = static_cast<progs_statement_t *>(BindTable(data, size, progs->statements_offset,
                                                               progs->statement_count,
                                                               sizeof(progs_statement_t), 2, "statements"));
    pr_globals = static_cast<float *>(
        BindTable(data, size, progs->globals_offset, progs->global_count, 4, 4, "globals"));
    pr_global_struct = reinterpret_cast<progs_globals_t *>(pr_globals);
    CheckTablesApart();

    // The size test comes first so that an empty block doesn't lead to a read before its start.
    if (progs->strings_size < 1 || pr_strings[progs->strings_size - 1] != 0)
        LoadFailed("PR_LoadProgs: string block is not terminated");
    // Field and global indexes are 16-bit in definitions and statements.
    if (progs->entityfields < PROGS_SYSTEM_FIELDS || progs->entityfields > 0x10000)
        LoadFailed("PR_LoadProgs: bad entityfields %i", progs->entityfields);
    // The lower bound lets pr_global_struct be laid over the start of the globals without reaching
    // past them.
    if (progs->global_count < PROGS_SYSTEM_GLOBALS || progs->global_count > 0x10000)
        LoadFailed("PR_LoadProgs: bad global count %i", progs->global_count);
    // Records must keep the header's pointers aligned when laid end to end.
    int bytes = PR_EDICT_HEADER + progs->entityfields * 4;
    // Rounds up to a multiple of the alignment, which is a power of two: with 8, 524 bytes become
    // 531 & ~7 = 528.
    pr_edict_size = (bytes + int(alignof(edict_t)) - 1) & ~(int(alignof(edict_t)) - 1);

    ConvertTables();
    CheckDefinitions();
    CheckFunctions();
    CheckStatements();
    // Comes last, so a refused file takes no hunk memory for strings.
    ResetStringSpace(progs->strings_size);
}

void PR_LoadProgs() {
    byte *data = COM_LoadHunkFile("progs.dat");
    if (!data) LoadFailed("PR_LoadProgs: couldn't load progs.dat");
    int size = com_filesize;
    Con_DPrintf("Programs occupy %iK.\n", size / 1024);
    PR_BindProgs(data, size);
}

// --------------------------------------------------------------- look-ups

static const char *DefName(int32_t s) { return pr_strings + s; }

// Linear, and the first of several equal names wins. With a count of 0 the table pointer isn't
// touched, so it may be null.
static progs_def_t *FindDefByName(progs_def_t *defs, int count, const char *name) {
    for (int i = 0; i < count; i++)
        if (!K_strcmp(DefName(defs[i].s_name), name)) return &defs[i];
    return nullptr;
}

// Matches only the word a definition starts at: for a vector at 10, offset 11 is found only if
// another definition starts there.
static progs_def_t *FindDefByOffset(progs_def_t *defs, int count, int ofs) {
    for (int i = 0; i < count; i++)
        if (defs[i].ofs == ofs) return &defs[i];
    return nullptr;
}

// Without a program (none loaded yet, or a refused one) every look-up misses.
static int FieldDefCount() { return progs ? progs->fielddef_count : 0; }
static int GlobalDefCount() { return progs ? progs->globaldef_count : 0; }

progs_def_t *ED_LookupField(const char *name) { return FindDefByName(pr_fielddefs, FieldDefCount(), name); }

progs_def_t *ED_LookupGlobal(const char *name) { return FindDefByName(pr_globaldefs, GlobalDefCount(), name); }

progs_def_t *ED_FieldDefForOffset(int ofs) { return FindDefByOffset(pr_fielddefs, FieldDefCount(), ofs); }

progs_def_t *ED_GlobalDefForOffset(int ofs) { return FindDefByOffset(pr_globaldefs, GlobalDefCount(), ofs); }

progs_function_t *ED_LookupFunction(const char *name) {
    int count = progs ? progs->function_count : 0;
    for (int i = 0; i < count; i++)
        if (!K_strcmp(DefName(pr_functions[i].s_name), name)) return &pr_functions[i];
    return nullptr;
}

// Returns the place of a named field inside the edict, or null if the program doesn't define it.
// Two names used in turn are both answered from the cache, while three in rotation miss every time
// and cost a full search each.
eval_t *GetEdictFieldValue(edict_t *e, const char *name) {
    progs_def_t *def;
    if (!K_strcmp(name, field_value_cache[0].name)) {
        def = field_value_cache[0].def;
    } else if (!K_strcmp(name, field_value_cache[1].name)) {
        def = field_value_cache[1].def;
    } else {
        def = ED_LookupField(name);
        // Names of 64 characters or more don't fit with their terminator; they are still found,
        // but searched for on every call.
        if (K_strlen(name) < int(sizeof(field_value_cache[0].name))) {
            field_value_cache[field_value_cache_next].def = def;
            K_strcpy(field_value_cache[field_value_cache_next].name, name);
            field_value_cache_next ^= 1;
        }
    }
    return def ? ED_FieldWord(e, def->ofs) : nullptr;
}

void PR_Init() {
    Cmd_AddCommand("edict", ED_PrintOne_f);
    Cmd_AddCommand("edicts", ED_PrintEdicts);
    Cmd_AddCommand("edictcount", ED_EdictCount_f);
    Cmd_AddCommand("profile", PR_Profile_f);
    cvar_t *vars[] = {&nomonsters, &gamecfg, &scratch1, &scratch2, &scratch3, &scratch4,
                      &savedgamecfg, &saved1, &saved2, &saved3, &saved4};
    for (cvar_t *v : vars) Cvar_RegisterVariable(v);
}
