/*
 * Keeps the entity records of a running level: converts between record numbers, pointers and
 * program references, hands out and frees slots, and turns entity variables into text and back.
 * ED_LoadFromFile drives map spawning: for each block it takes a record, fills it through
 * ED_ParseEdict and ED_StoreParsedValue, then runs the game function named by the classname.
 * ED_Write and ED_WriteGlobals produce the blocks of quoted pairs that ED_ParseEdict and
 * ED_ParseGlobals read. They share the record array in sv, the loaded program's tables and the
 * tokenizer's com_token, so a program must be loaded before records are cleared, parsed or
 * written.
 */
#include "server/edict.h"

#include <cstring>

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/host.h"
#include "core/sys.h"
#include "server/interp.h"
#include "server/server.h"
#include "server/world.h"

// ------------------------------------------------------------ conversions

edict_t *EDICT_NUM(int n) {
    // The limit is max_edicts, not num_edicts, because ED_StoreParsedValue may convert the number
    // of a record that is not yet counted as in use.
    if (n < 0 || n >= sv.max_edicts) Sys_Error("EDICT_NUM: bad number %i", n);
    return reinterpret_cast<edict_t *>(reinterpret_cast<byte *>(sv.edicts) + ptrdiff_t(n) * pr_edict_size);
}

// The division rounds down, so a pointer into the middle of a record yields that record's number
// too.
int NUM_FOR_EDICT(const edict_t *e) {
    ptrdiff_t bytes = reinterpret_cast<const byte *>(e) - reinterpret_cast<const byte *>(sv.edicts);
    ptrdiff_t n = pr_edict_size ? bytes / pr_edict_size : -1;
    if (bytes < 0 || n >= sv.num_edicts) Sys_Error("NUM_FOR_EDICT: bad pointer");
    return int(n);
}

edict_t *NEXT_EDICT(edict_t *e) {
    return reinterpret_cast<edict_t *>(reinterpret_cast<byte *>(e) + pr_edict_size);
}

// A reference is a byte offset, not an index: with records of 600 bytes, record 3 is 1800 and the
// first record is 0. Nothing is checked here; the checks are made on the way back.
prog_entity_t EDICT_TO_PROG(const edict_t *e) {
    return prog_entity_t(reinterpret_cast<const byte *>(e) - reinterpret_cast<const byte *>(sv.edicts));
}

edict_t *PR_CheckedEdict(prog_entity_t ref) {
    // As an unsigned number a negative reference becomes huge and fails the range test. With ten
    // records of 600 bytes, 1800 passes, 1802 fails on the remainder and -600 fails on the range.
    uint32_t r = uint32_t(ref);
    if (!sv.edicts || pr_edict_size <= 0 || r >= uint32_t(sv.num_edicts) * uint32_t(pr_edict_size) ||
        r % uint32_t(pr_edict_size))
        return nullptr;
    return reinterpret_cast<edict_t *>(reinterpret_cast<byte *>(sv.edicts) + r);
}

edict_t *PROG_TO_EDICT(prog_entity_t ref) {
    edict_t *e = PR_CheckedEdict(ref);
    if (!e) PR_RunError("Bad entity reference %i", ref);
    return e;
}

// ------------------------------------------------------------- allocation

void ED_ClearEdict(edict_t *e) {
    // The size comes from the loaded program, since its own variables continue past the end of
    // entity_vars_t. The header in front, with the area link, baseline and freetime, is left as it
    // was.
    memset(&e->v, 0, size_t(progs->entityfields) * 4);
    e->free = 0;
}

edict_t *ED_Alloc() {
    int i;
    // Record 0 and the client records after it are never handed out: with 4 clients the search
    // starts at 5. By the test below, a slot freed at time 10 becomes available once sv.time
    // passes 10.5, while one freed at 1.5 is available immediately.
    for (i = svs.maxclients + 1; i < sv.num_edicts; i++) {
        edict_t *e = EDICT_NUM(i);
        // Records freed at the very start of a level are taken back at once;
        // later ones wait half a second so that clients see the removal
        // before the number is reused.
        if (e->free && (e->freetime < 2 || sv.time - e->freetime > 0.5)) {
            ED_ClearEdict(e);
            return e;
        }
    }
    // A map or a game program asked for too many: that ends the game, not the program.
    if (i >= sv.max_edicts) Host_Error("ED_Alloc: no free edicts");
    sv.num_edicts++;
    edict_t *e = EDICT_NUM(i);
    ED_ClearEdict(e);
    return e;
}

// The slot stays where it is and num_edicts does not shrink, so a loop over the records has to
// test free. ED_Alloc finds the slot again through free and freetime.
void ED_Free(edict_t *e) {
    // The area link lives inside the record, so it must leave the world's lists before the slot
    // can be given to another entity.
    SV_UnlinkEdict(e);
    e->free = 1;
    // Variables not reset here keep their old values until ED_Alloc clears the record for its next
    // use.
    e->v.model = 0;
    e->v.take_damage = 0;
    e->v.model_index = 0;
    e->v.colormap = 0;
    e->v.skin = 0;
    e->v.frame = 0;
    VectorClear(e->v.origin);
    VectorClear(e->v.angles);
    e->v.next_think = -1;
    e->v.solid = 0;
    e->freetime = float(sv.time);
}

// ------------------------------------------------------------ value text

static const char *FieldName(int ofs) {
    // Null when no field is defined at this offset; callers then print a placeholder or leave the
    // value out of the saved text.
    const progs_def_t *def = ED_FieldDefForOffset(ofs);
    return def ? pr_strings + def->s_name : nullptr;
}

static const char *FunctionName(func_t f) {
    // Function values come from program data and may be any number, so the index is checked before
    // the table is read.
    if (!progs || f < 0 || f >= progs->function_count) return nullptr;
    return PR_CheckedString(pr_functions[f].s_name);
}

static int EntityNumber(prog_entity_t ref) {
    const edict_t *e = PR_CheckedEdict(ref);
    // The checked reference is an exact multiple of the record size, so the division loses
    // nothing; -1 marks a bad reference.
    return e ? int(ref / pr_edict_size) : -1;
}

const char *PR_DescribeValue(int type, const eval_t *value) {
    // The result points to one static buffer and lasts until the next call, so it must be printed
    // or copied before another value is described.
    static char line[256];
    // The type word of a definition also carries flags such as DEF_SAVEGLOBAL, which would make
    // the switch miss its cases.
    type &= PTYPE_MASK;
    const char *name;
    switch (type) {
    case PTYPE_VOID:
        snprintf(line, sizeof(line), "void");
        break;
    case PTYPE_STRING:
        name = PR_CheckedString(value->string);
        snprintf(line, sizeof(line), "%s", name ? name : "bad string");
        break;
    case PTYPE_FLOAT:
        snprintf(line, sizeof(line), "%5.1f", value->_float);
        break;
    case PTYPE_VECTOR:
        snprintf(line, sizeof(line), "'%5.1f %5.1f %5.1f'", value->vector[0], value->vector[1], value->vector[2]);
        break;
    case PTYPE_ENTITY:
        if (EntityNumber(value->edict) >= 0)
            snprintf(line, sizeof(line), "entity %i", EntityNumber(value->edict));
        else
            snprintf(line, sizeof(line), "bad entity %i", value->edict);
        break;
    case PTYPE_FIELD:
        name = FieldName(value->_int);
        snprintf(line, sizeof(line), ".%s", name ? name : "bad field");
        break;
    case PTYPE_FUNCTION:
        name = FunctionName(value->function);
        snprintf(line, sizeof(line), "%s()", name ? name : "bad function");
        break;
    case PTYPE_POINTER:
        snprintf(line, sizeof(line), "pointer");
        break;
    default:
        snprintf(line, sizeof(line), "bad type %i", type);
        break;
    }
    return line;
}

// Saved text must read back through ED_HunkStringUnescape unchanged: the
// backslash and the newline are escaped. A double quote would end the quoted
// token early and leave the rest of the saved game unreadable, and the
// reader has no escape for it, so it is saved as an apostrophe.
static void EscapeString(char *out, int size, const char *s) {
    int n = 0;
    for (; *s && n < size - 1; s++) {
        if (*s == '\\' || *s == '\n') {
            // An escape is written as a pair or not at all, so a cut text never ends in half of
            // one. With a size of 256 and n at 254, a newline would need 256 characters where 255
            // fit, and the copy stops.
            if (n + 2 > size - 1) break;
            out[n++] = '\\';
            out[n++] = *s == '\n' ? 'n' : '\\';
        } else {
            out[n++] = *s == '"' ? '\'' : *s;
        }
    }
    out[n] = 0;
}

// Unlike PR_DescribeValue, this text is meant to be parsed again, so a bad string, entity, field
// or function gives null instead of a placeholder, and the writers leave out the whole pair. The
// result is overwritten by the next call.
const char *PR_SaveValueText(int type, const eval_t *value) {
    static char line[256];
    type &= PTYPE_MASK;
    const char *name;
    switch (type) {
    case PTYPE_VOID:
        return "void";
    case PTYPE_STRING:
        name = PR_CheckedString(value->string);
        if (!name) return nullptr;
        EscapeString(line, sizeof(line), name);
        break;
    case PTYPE_FLOAT:
        snprintf(line, sizeof(line), "%f", value->_float);
        break;
    case PTYPE_VECTOR:
        snprintf(line, sizeof(line), "%f %f %f", value->vector[0], value->vector[1], value->vector[2]);
        break;
    case PTYPE_ENTITY:
        if (EntityNumber(value->edict) < 0) return nullptr;
        snprintf(line, sizeof(line), "%i", EntityNumber(value->edict));
        break;
    case PTYPE_FIELD:
        // Fields and functions are saved by name; loading looks the name up again in the program's
        // tables to get the offset or index.
        name = FieldName(value->_int);
        if (!name) return nullptr;
        snprintf(line, sizeof(line), "%s", name);
        break;
    case PTYPE_FUNCTION:
        name = FunctionName(value->function);
        if (!name) return nullptr;
        snprintf(line, sizeof(line), "%s", name);
        break;
    default:
        snprintf(line, sizeof(line), "bad type %i", type);
        break;
    }
    return line;
}

// ------------------------------------------------------------ entity text

char *ED_HunkStringUnescape(const char *text) {
    int length = K_strlen(text);
    char *out = PR_AllocEngineString(length, nullptr);
    char *p = out;
    for (int i = 0; i < length; i++) {
        if (text[i] == '\\' && i < length - 1) {
            // The character after a backslash is consumed in either case: n gives a newline and
            // anything else gives one backslash. A backslash that ends the text has nothing after
            // it and is copied as it is.
            i++;
            *p++ = text[i] == 'n' ? '\n' : '\\';
        } else {
            *p++ = text[i];
        }
    }
    *p = 0;
    return out;
}

// Reads "x y z"; missing components are 0.
static void ParseVector(float *v, const char *text) {
    char copy[128];
    // The words are cut apart by writing terminators over the blanks, which must not happen in the
    // caller's text.
    K_strncpy(copy, text, sizeof(copy));
    char *p = copy;
    for (int i = 0; i < 3; i++) {
        char *word = p;
        while (*p && *p != ' ') p++;
        // Noted before the terminator overwrites the blank. After the last word p stays on the
        // end, so the remaining words are empty: "10 20" gives 10, 20, 0. Two blanks in a row also
        // enclose an empty word.
        bool last = !*p;
        *p = 0;
        v[i] = K_atof(word);
        if (!last) p++;
    }
}

// Stores one value at def->ofs, counted in 4-byte words from base, which may be an entity's
// variables or the globals. Returns 0 when a field or function name is unknown, and both parsers
// turn that into Host_Error.
int ED_StoreParsedValue(void *base, const progs_def_t *def, const char *text) {
    eval_t *d = reinterpret_cast<eval_t *>(static_cast<int32_t *>(base) + def->ofs);
    switch (def->type & PTYPE_MASK) {
    case PTYPE_STRING:
        d->string = PR_SetEngineString(ED_HunkStringUnescape(text));
        break;
    case PTYPE_FLOAT:
        d->_float = K_atof(text);
        break;
    case PTYPE_VECTOR:
        ParseVector(d->vector, text);
        break;
    case PTYPE_ENTITY: {
        // Entity text comes from maps and saved games: a number outside the
        // records ends the game, naming the key that held it.
        int n = K_atoi(text);
        if (n < 0 || n >= sv.max_edicts)
            Host_Error("EDICT_NUM: bad number %i for \"%s\"", n, PR_GetString(def->s_name));
        d->edict = EDICT_TO_PROG(EDICT_NUM(n));
        break;
    }
    case PTYPE_FIELD: {
        const progs_def_t *field = ED_LookupField(text);
        if (!field) {
            Con_Printf("Can't find field %s\n", text);
            return 0;
        }
        d->_int = field->ofs;
        break;
    }
    case PTYPE_FUNCTION: {
        const progs_function_t *f = ED_LookupFunction(text);
        if (!f) {
            Con_Printf("Can't find function %s\n", text);
            return 0;
        }
        d->function = func_t(f - pr_functions);
        break;
    }
    // Other types store nothing and still count as parsed, so such a pair in a saved game does not
    // stop the load.
    default:
        break;
    }
    return 1;
}

// A quoted value such as a player's name "}{x" is text, not the end of the block.
static bool IsClosingBrace() { return com_token[0] == '}' && !com_token_quoted; }

// Expects the opening brace to have been read already and returns the text after the closing one.
// Record 0 is not cleared first, so its variables keep their values unless the block sets them.
const char *ED_ParseEdict(const char *text, edict_t *e) {
    bool any_pair = false;
    if (e != sv.edicts) memset(&e->v, 0, size_t(progs->entityfields) * 4);

    for (;;) {
        text = COM_Parse(text);
        if (IsClosingBrace()) break;
        if (!text) Host_Error("ED_ParseEntity: EOF without closing brace");

        // Maps give a single yaw as "angle"; the field is the vector "angles".
        bool widen_angle = false;
        // The key needs its own copy because reading the value overwrites com_token.
        char key[256];
        if (!K_strcmp(com_token, "angle")) {
            K_strcpy(key, "angles");
            widen_angle = true;
        } else if (!K_strcmp(com_token, "light")) {
            K_strcpy(key, "light_lev");
        } else {
            K_strncpy(key, com_token, sizeof(key));
        }
        int n = K_strlen(key);
        while (n > 0 && key[n - 1] == ' ') key[--n] = 0;

        text = COM_Parse(text);
        if (!text) Host_Error("ED_ParseEntity: EOF without closing brace");
        if (IsClosingBrace()) Host_Error("ED_ParseEntity: closing brace without data");
        // Set before the key is judged, so a block holding nothing but ignored or unknown keys
        // still counts as an entity.
        any_pair = true;

        // Keys with a leading underscore are dropped silently, after their value has been read so
        // that the next token is a key again.
        if (key[0] == '_') continue;
        const progs_def_t *def = ED_LookupField(key);
        if (!def) {
            Con_Printf("'%s' is not a field\n", key);
            continue;
        }
        const char *value = com_token;
        char widened[64];
        // The yaw is the middle component: "90" becomes "0 90 0".
        if (widen_angle) {
            char yaw[32];
            K_strncpy(yaw, com_token, sizeof(yaw));
            snprintf(widened, sizeof(widened), "0 %s 0", yaw);
            value = widened;
        }
        if (!ED_StoreParsedValue(&e->v, def, value)) Host_Error("ED_ParseEdict: parse error");
    }
    // An empty block stands for a free slot, which is how ED_Write saves one.
    if (!any_pair) e->free = 1;
    return text;
}

// Globals the text does not name keep their current values, and unknown names are reported and
// skipped. As in ED_ParseEdict, the opening brace must already be consumed.
void ED_ParseGlobals(const char *text) {
    for (;;) {
        text = COM_Parse(text);
        if (IsClosingBrace()) break;
        if (!text) Host_Error("ED_ParseEntity: EOF without closing brace");
        char key[64];
        K_strncpy(key, com_token, sizeof(key));

        text = COM_Parse(text);
        if (!text) Host_Error("ED_ParseEntity: EOF without closing brace");
        if (IsClosingBrace()) Host_Error("ED_ParseEntity: closing brace without data");

        const progs_def_t *def = ED_LookupGlobal(key);
        if (!def) {
            Con_Printf("'%s' is not a global\n", key);
            continue;
        }
        if (!ED_StoreParsedValue(pr_globals, def, com_token)) Host_Error("ED_ParseGlobals: parse error");
    }
}

// The x, y and z parts a compiler adds for every vector are not written.
static bool IsVectorPart(const char *name) {
    int n = K_strlen(name);
    // Only the underscore is tested, not the letter after it: "origin_x" matches, and so does any
    // other name with an underscore second from the end.
    return n >= 2 && name[n - 2] == '_';
}

static bool AllZero(const eval_t *v, int type) {
    // The words are compared as bits, so a float of -0.0 does not count as zero and is written.
    const int32_t *w = &v->_int;
    for (int i = 0; i < PR_TypeSize(type); i++)
        if (w[i]) return false;
    return true;
}

void ED_Write(FILE *f, edict_t *e) {
    fprintf(f, "{\n");
    if (e->free) {
        fprintf(f, "}\n");
        return;
    }
    for (int i = 1; i < progs->fielddef_count; i++) {
        const progs_def_t *d = &pr_fielddefs[i];
        const char *name = pr_strings + d->s_name;
        if (IsVectorPart(name)) continue;
        const eval_t *v = ED_FieldWord(e, d->ofs);
        // Zero variables can be omitted because ED_ParseEdict clears a record, other than record
        // 0, before filling it.
        if (AllZero(v, d->type)) continue;
        const char *text = PR_SaveValueText(d->type, v);
        if (!text) continue;
        fprintf(f, "\"%s\" ", name);
        fprintf(f, "\"%s\"\n", text);
    }
    fprintf(f, "}\n");
}

void ED_WriteGlobals(FILE *f) {
    fprintf(f, "{\n");
    for (int i = 0; i < progs->globaldef_count; i++) {
        const progs_def_t *d = &pr_globaldefs[i];
        if (!(d->type & DEF_SAVEGLOBAL)) continue;
        int type = d->type & PTYPE_MASK;
        // A flagged global of another type, such as a vector, is not written and so is not
        // restored by ED_ParseGlobals.
        if (type != PTYPE_STRING && type != PTYPE_FLOAT && type != PTYPE_ENTITY) continue;
        const char *text = PR_SaveValueText(type, reinterpret_cast<const eval_t *>(&pr_globals[d->ofs]));
        if (!text) continue;
        fprintf(f, "\"%s\" ", pr_strings + d->s_name);
        fprintf(f, "\"%s\"\n", text);
    }
    fprintf(f, "}\n");
}

// ---------------------------------------------------------------- printing

void ED_Print(edict_t *e) {
    if (e->free) {
        Con_Printf("FREE\n");
        return;
    }
    Con_Printf("\nEDICT %i:\n", NUM_FOR_EDICT(e));
    for (int i = 1; i < progs->fielddef_count; i++) {
        const progs_def_t *d = &pr_fielddefs[i];
        const char *name = pr_strings + d->s_name;
        if (IsVectorPart(name)) continue;
        const eval_t *v = ED_FieldWord(e, d->ofs);
        if (AllZero(v, d->type)) continue;
        Con_Printf("%-15s%s\n", name, PR_DescribeValue(d->type, v));
    }
}

void ED_PrintNum(int n) { ED_Print(EDICT_NUM(n)); }

void ED_PrintEdicts() {
    Con_Printf("%i entities\n", sv.num_edicts);
    for (int i = 0; i < sv.num_edicts; i++) ED_PrintNum(i);
}

void ED_PrintOne_f() {
    int n = K_atoi(Cmd_Argv(1));
    // Checked here because EDICT_NUM answers a bad number with Sys_Error, too severe for a
    // mistyped command.
    if (n < 0 || n >= sv.num_edicts) {
        Con_Printf("Bad edict number\n");
        return;
    }
    ED_PrintNum(n);
}

void ED_EdictCount_f() {
    int active = 0, models = 0, solid = 0, step = 0;
    for (int i = 0; i < sv.num_edicts; i++) {
        edict_t *e = EDICT_NUM(i);
        if (e->free) continue;
        // The counts overlap: one entity may add to all four. With 100 records of which 20 are
        // free, active is 80.
        active++;
        if (e->v.solid) solid++;
        if (e->v.model) models++;
        if (e->v.movetype == MOVETYPE_STEP) step++;
    }
    Con_Printf("num_edicts:%3i\n", sv.num_edicts);
    Con_Printf("active    :%3i\n", active);
    Con_Printf("view      :%3i\n", models);
    Con_Printf("touch     :%3i\n", solid);
    Con_Printf("step      :%3i\n", step);
}

// ------------------------------------------------------------ map spawning

static bool Inhibited(const edict_t *e) {
    int flags = PR_TruncToInt(e->v.spawn_flags);
    if (deathmatch.value) return flags & SPAWNFLAG_NOT_DEATHMATCH;
    if (current_skill == 0) return flags & SPAWNFLAG_NOT_SKILL0;
    if (current_skill == 1) return flags & SPAWNFLAG_NOT_SKILL1;
    return current_skill >= 2 && (flags & SPAWNFLAG_NOT_SKILL2);
}

void ED_LoadFromFile(const char *text) {
    edict_t *e = nullptr;
    int inhibited = 0;
    pr_global_struct->server_time = float(sv.time);

    for (;;) {
        text = COM_Parse(text);
        if (!text) break;
        if (com_token[0] != '{') Host_Error("ED_LoadFromFile: found %s when expecting {", com_token);
        // The first block fills record 0 and later ones take slots from ED_Alloc. While sv.time is
        // below 2, a slot freed further down is available to the next block at once.
        e = e ? ED_Alloc() : EDICT_NUM(0);
        text = ED_ParseEdict(text, e);

        if (Inhibited(e)) {
            ED_Free(e);
            inhibited++;
            continue;
        }
        if (!e->v.classname) {
            Con_Printf("No classname for:\n");
            // Printed before it is freed, because ED_Print shows just FREE for a freed record.
            ED_Print(e);
            ED_Free(e);
            continue;
        }
        const progs_function_t *spawn = ED_LookupFunction(PR_GetString(e->v.classname));
        if (!spawn) {
            Con_Printf("No spawn function for:\n");
            ED_Print(e);
            ED_Free(e);
            continue;
        }
        // Set again for each entity, since the function run for the previous one may have changed
        // it.
        pr_global_struct->self_entity = EDICT_TO_PROG(e);
        PR_ExecuteProgram(func_t(spawn - pr_functions));
    }
    Con_DPrintf("%i entities inhibited\n", inhibited);
}
