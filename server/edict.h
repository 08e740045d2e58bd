// Entity records (edicts), their conversions to and from the game program's
// entity references, allocation, the text forms of values and the entity
// text of maps and saved games.
#pragma once

#include <cstdio>

#include "core/common.h"
#include "server/progs.h"

constexpr int MAX_ENT_LEAFS = 16;

struct entity_baseline_t {
    float origin[3];
    float angles[3];
    int32_t modelindex;
    int32_t frame;
    int32_t colormap;
    int32_t skin;
    int32_t effects;
};
static_assert(sizeof(entity_baseline_t) == 44);

// The engine header is followed by the program's entity variables; records
// are pr_edict_size bytes apart, so reach them with EDICT_NUM / NEXT_EDICT,
// never by indexing an edict_t array.
struct edict_t {
    int32_t free;  // 1 = the slot holds no entity
    link_t area;   // link in the collision world's area lists
    int32_t leaf_count;
    int16_t leaf_indices[MAX_ENT_LEAFS];
    entity_baseline_t baseline;
    float freetime;  // sv.time when the record was freed
    entity_vars_t v;  // the first PROGS_SYSTEM_FIELDS words of the entity variables
};

// Bytes before the entity variables; a pointer the program holds is a byte
// offset from sv.edicts, so fields sit at this distance from their record.
constexpr int PR_EDICT_HEADER = int(offsetof(edict_t, v));

// Entity-variable values the engine tests.
constexpr int MOVETYPE_NONE = 0;
constexpr int MOVETYPE_WALK = 3;
constexpr int MOVETYPE_STEP = 4;
constexpr int MOVETYPE_FLY = 5;
constexpr int MOVETYPE_TOSS = 6;
constexpr int MOVETYPE_PUSH = 7;
constexpr int MOVETYPE_NOCLIP = 8;
constexpr int MOVETYPE_FLYMISSILE = 9;
constexpr int MOVETYPE_BOUNCE = 10;

constexpr int SOLID_NOT = 0;
constexpr int SOLID_TRIGGER = 1;
constexpr int SOLID_BOX = 2;
constexpr int SOLID_SLIDEBOX = 3;
constexpr int SOLID_BSP = 4;

constexpr int FL_FLY = 0x1;
constexpr int FL_SWIM = 0x2;
constexpr int FL_MONSTER = 0x20;
constexpr int FL_GODMODE = 0x40;
constexpr int FL_NOTARGET = 0x80;
constexpr int FL_ITEM = 0x100;
constexpr int FL_ONGROUND = 0x200;
constexpr int FL_PARTIALGROUND = 0x400;  // a walker half over a ledge; it may fall
constexpr int FL_WATERJUMP = 0x800;

constexpr int DAMAGE_AIM = 2;

constexpr int SPAWNFLAG_NOT_SKILL0 = 0x100;
constexpr int SPAWNFLAG_NOT_SKILL1 = 0x200;
constexpr int SPAWNFLAG_NOT_SKILL2 = 0x400;
constexpr int SPAWNFLAG_NOT_DEATHMATCH = 0x800;

// The entity's flags word as the bits the program set.
inline int ED_Flags(const edict_t *e) { return PR_TruncToInt(e->v.flags); }

edict_t *EDICT_NUM(int n);
int NUM_FOR_EDICT(const edict_t *e);
edict_t *NEXT_EDICT(edict_t *e);
// The program's reference to e.
prog_entity_t EDICT_TO_PROG(const edict_t *e);
// The record a program reference designates; a run error unless it is the
// offset of a record below sv.num_edicts.
edict_t *PROG_TO_EDICT(prog_entity_t ref);
// The same test without ending the game: null for a bad reference.
edict_t *PR_CheckedEdict(prog_entity_t ref);
// Word `word` of e's entity variables.
inline eval_t *ED_FieldWord(edict_t *e, int word) {
    return reinterpret_cast<eval_t *>(reinterpret_cast<int32_t *>(&e->v) + word);
}

#define G_EDICT(o) (PROG_TO_EDICT(G_INT(o)))
#define RETURN_EDICT(e) (G_INT(OFS_RETURN) = EDICT_TO_PROG(e))

void ED_ClearEdict(edict_t *e);
edict_t *ED_Alloc();
void ED_Free(edict_t *e);

const char *PR_DescribeValue(int type, const eval_t *value);
const char *PR_SaveValueText(int type, const eval_t *value);
int ED_StoreParsedValue(void *base, const progs_def_t *def, const char *text);
const char *ED_ParseEdict(const char *text, edict_t *e);
void ED_ParseGlobals(const char *text);
void ED_Write(FILE *f, edict_t *e);
void ED_WriteGlobals(FILE *f);
char *ED_HunkStringUnescape(const char *text);

void ED_Print(edict_t *e);
void ED_PrintNum(int n);
void ED_PrintEdicts();
void ED_PrintOne_f();
void ED_EdictCount_f();

void ED_LoadFromFile(const char *text);
