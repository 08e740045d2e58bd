/*
 * Keeps named settings as text with a float parsed from it. Registration links a caller-owned
 * record into a list, walked for completion and saving, and into a hash bucket, used for lookup by
 * name. Later changes go through Cvar_Set, which replaces the text, refreshes the number and tells
 * the clients of a running server. A variable has to be registered before it can be set, because
 * Cvar_Set finds it by name.
 */
#include "core/cvar.h"

#include <cstring>

#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
#include "core/zone.h"
#include "server/server.h"

cvar_t *cvar_list;

// Every frame and every console command look variables up by name, so the
// lookup goes through buckets instead of the whole list. Names are unique
// (registration refuses a second one), so a bucket's match is the list's.
static constexpr unsigned CVAR_HASH_SIZE = 256;
static cvar_t *cvar_hash[CVAR_HASH_SIZE];

static unsigned hashName(const char *name) {
    unsigned h = 2166136261u;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c; c++) h = (h ^ *c) * 16777619u;
    return h & (CVAR_HASH_SIZE - 1);
}

cvar_t *Cvar_FindVar(const char *name) {
    for (cvar_t *var = cvar_hash[hashName(name)]; var; var = var->hash_next)
        if (!K_strcmp(name, var->name)) return var;
    return nullptr;
}

float Cvar_VariableValue(const char *name) {
    cvar_t *var = Cvar_FindVar(name);
    return var ? K_atof(var->string) : 0;
}

const char *Cvar_VariableString(const char *name) {
    cvar_t *var = Cvar_FindVar(name);
    return var ? var->string : "";
}

const char *Cvar_CompleteVariable(const char *partial) {
    int len = K_strlen(partial);
    // An empty prefix would match whichever variable heads the list.
    if (!len) return nullptr;
    for (cvar_t *var = cvar_list; var; var = var->next)
        if (!K_strncmp(partial, var->name, len)) return var->name;
    return nullptr;
}

void Cvar_Set(const char *name, const char *value) {
    cvar_t *var = Cvar_FindVar(name);
    if (!var) {
        Con_Printf("Cvar_Set: variable %s not found\n", name);
        return;
    }
    // Compared while the old text still exists; setting the same value again is not announced.
    bool changed = K_strcmp(var->string, value) != 0;
    // Copy before freeing: value may be the variable's own string.
    char *copy = Z_CopyString(value);
    Z_Free((void *)var->string);
    var->string = copy;
    var->value = K_atof(var->string);

    if (var->server && changed && sv.active)
        SV_BroadcastPrintf("\"%s\" changed to \"%s\"\n", var->name, var->string);
}

void Cvar_SetValue(const char *name, float value) {
    char val[64];
    snprintf(val, sizeof(val), "%f", value);
    Cvar_Set(name, val);
}

void Cvar_RegisterVariable(cvar_t *variable) {
    // A refused variable stays unlinked and keeps its declared text, so lookups never reach it.
    if (Cvar_FindVar(variable->name)) {
        Con_Printf("Can't register variable %s, allready defined\n", variable->name);
        return;
    }
    if (Cmd_Exists(variable->name)) {
        Con_Printf("Cvar_RegisterVariable: %s is a command\n", variable->name);
        return;
    }
    // The declared default is replaced by a zone copy because Cvar_Set later hands this pointer to
    // Z_Free.
    variable->string = Z_CopyString(variable->string);
    variable->value = K_atof(variable->string);
    variable->next = cvar_list;
    cvar_list = variable;
    unsigned bucket = hashName(variable->name);
    variable->hash_next = cvar_hash[bucket];
    cvar_hash[bucket] = variable;
}

// Treats the current command as a variable access: the name alone prints it, a second argument
// sets it. False tells the caller that no variable has that name.
bool Cvar_Command() {
    cvar_t *v = Cvar_FindVar(Cmd_Argv(0));
    if (!v) return false;
    if (Cmd_Argc() == 1) {
        Con_Printf("\"%s\" is \"%s\"\n", v->name, v->string);
        return true;
    }
    Cvar_Set(v->name, Cmd_Argv(1));
    return true;
}

void Cvar_WriteVariables(FILE *f) {
    for (cvar_t *var = cvar_list; var; var = var->next) {
        if (!var->archive) continue;
        fprintf(f, "%s ", var->name);
        COM_FPrintQuoted(f, var->string);
        fputc('\n', f);
    }
}
