#include "core/cvar.h"

// Placeholder: link stubs until this module is written.

cvar_t *cvar_list;
void Cvar_RegisterVariable(cvar_t *) {}
cvar_t * Cvar_FindVar(const char *) { return nullptr; }
float Cvar_VariableValue(const char *) { return 0; }
const char * Cvar_VariableString(const char *) { return nullptr; }
const char * Cvar_CompleteVariable(const char *) { return nullptr; }
void Cvar_Set(const char *, const char *) {}
void Cvar_SetValue(const char *, float) {}
bool Cvar_Command() { return false; }
void Cvar_WriteVariables(FILE *) {}
