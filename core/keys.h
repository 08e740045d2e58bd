// Key names, bindings and the routing of key events.
#pragma once

#include "core/common.h"

enum key_dest_t {
    KD_GAME = 0,
    KD_CONSOLE = 1,
    KD_MESSAGE = 2,
    KD_MENU = 3,
};

extern key_dest_t key_dest;
extern char *key_bindings[256];
extern int key_count;

void Key_Init();
void Key_ProcessEvent(int key, int down);
void Key_AssignBinding(int keynum, const char *binding);
void Key_SaveBindings(FILE *f);
void Key_ClearStates();
