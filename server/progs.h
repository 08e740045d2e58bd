// The game program: loader, definition look-ups and the string space that
// the program's string offsets address.
#pragma once

#include "core/common.h"
#include "server/progs_file.h"

struct edict_t;

// Loader state: bound to the loaded file, valid until the level memory is
// released; null while no program is loaded.
extern progs_header_t *progs;
extern progs_statement_t *pr_statements;
extern progs_def_t *pr_globaldefs;
extern progs_def_t *pr_fielddefs;
extern progs_function_t *pr_functions;
extern char *pr_strings;
extern float *pr_globals;
extern progs_globals_t *pr_global_struct;
extern int pr_edict_size;  // bytes of one edict_t: the engine header and the entity variables
extern uint16_t pr_crc;    // CRC of the whole file as stored

// One word of game-program memory, seen by its type.
union eval_t {
    string_t string;
    float _float;
    float vector[3];
    func_t function;
    int32_t _int;
    prog_entity_t edict;
};

// Word views of the globals.
#define G_FLOAT(o) (pr_globals[o])
#define G_INT(o) (*(int32_t *)&pr_globals[o])
#define G_VECTOR(o) (&pr_globals[o])
#define G_STRING(o) (PR_GetString(G_INT(o)))
#define G_FUNCTION(o) (G_INT(o))

// Truncation toward zero that stays defined for floats out of integer range
// (NaN gives 0), so a program behaves the same on every host.
inline int32_t PR_TruncToInt(float f) {
    if (f != f) return 0;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return int32_t(f);
}

void PR_Init();
void PR_LoadProgs();
// Binds a program that is already on the hunk (PR_LoadProgs after reading
// the file; tests and benchmarks feed built programs straight in). Every
// check of the file is made here.
void PR_BindProgs(byte *data, int size);
// Leaves no program bound: every pointer of the loader state is cleared and
// the string space emptied. Called whenever the memory the program lives in
// is released, and before a refused file's Host_Error.
void PR_UnloadProgs();

progs_def_t *ED_LookupField(const char *name);
progs_def_t *ED_LookupGlobal(const char *name);
progs_function_t *ED_LookupFunction(const char *name);
progs_def_t *ED_FieldDefForOffset(int ofs);
progs_def_t *ED_GlobalDefForOffset(int ofs);
// The word of e's variables that holds the named field, or null when the
// program has no such field.
eval_t *GetEdictFieldValue(edict_t *e, const char *name);

// --------------------------------------------------------- string space
// Every offset the program can hold lies in the program's string block or in
// an engine string area on the hunk next to it, so it fits 32 bits on every
// host and each string ends inside its area.

// The string at offset s; a run error when s addresses no string.
const char *PR_GetString(string_t s);
// The same for printers, which must not end the game: null for a bad offset.
const char *PR_CheckedString(string_t s);
// An offset for an engine string: the string's own offset when it already
// lies in the string space, else a copy in the engine area that lives until
// the next level. Copies: call once per string per level, not every frame.
string_t PR_SetEngineString(const char *s);
// A copy of text of the given length (no NUL needed) in the engine area.
char *PR_AllocEngineString(int length, string_t *offset);
// A player's name as the program sees it: one fixed cell per client slot,
// rewritten on every call (so renames cost no space).
string_t PR_SetSlotName(int slot, const char *name);
// The shared temporary string of the formatting builtins.
constexpr int PR_TEMP_STRING_SIZE = 128;
extern char *pr_temp_string;
extern string_t pr_temp_string_ofs;

// The cvars that only the game program reads and sets.
extern struct cvar_t nomonsters;
extern struct cvar_t gamecfg;
extern struct cvar_t scratch1, scratch2, scratch3, scratch4;
extern struct cvar_t savedgamecfg;
extern struct cvar_t saved1, saved2, saved3, saved4;
