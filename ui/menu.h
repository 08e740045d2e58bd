// The menu system.
#pragma once

#include "core/common.h"

extern int menu_state;  // the current page; 0 = none
// A connection started from a page returns to menu_return_state when it
// fails, with the reason (at most 31 characters) for the page to show.
extern byte menu_return_on_error;
extern int menu_return_state;
extern char menu_return_reason[32];

void M_Init();
void M_Quit_enter();
void M_Main_enter();
void M_ToggleMenu_f();
void M_Keydown(int key, int character);
