// Console variables: named settings registered by each subsystem.
#pragma once

#include "core/common.h"

// Declared by their subsystems as {"name", "default"} or {"name", "default", archive, server}.
struct cvar_t {
    const char *name;    // constant owned by the declaring subsystem
    const char *string;  // the default text before registration, a zone copy after
    int archive = 0;     // written to the configuration file at shutdown
    int server = 0;      // changes are announced to clients while a server runs
    float value = 0;     // K_atof of string
    cvar_t *next = nullptr;
    cvar_t *hash_next = nullptr;  // the next variable in its name bucket
};

extern cvar_t *cvar_list;

void Cvar_RegisterVariable(cvar_t *variable);
cvar_t *Cvar_FindVar(const char *name);
float Cvar_VariableValue(const char *name);
const char *Cvar_VariableString(const char *name);
const char *Cvar_CompleteVariable(const char *partial);
void Cvar_Set(const char *name, const char *value);
void Cvar_SetValue(const char *name, float value);
bool Cvar_Command();
void Cvar_WriteVariables(FILE *f);
