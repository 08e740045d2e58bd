#include "core/keys.h"

// Placeholder: link stubs until this module is written.

key_dest_t key_dest{};
char *key_bindings[256];
int key_count{};
void Key_Init() {}
void Key_ProcessEvent(int, int) {}
void Key_AssignBinding(int, const char *) {}
void Key_SaveBindings(FILE *) {}
void Key_ClearStates() {}
