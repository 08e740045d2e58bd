#include "ui/menu.h"

// Placeholder: the menus arrive later.
void M_Init() {}
void M_Quit_enter() {}
// Placeholder: the key router's entries into the menus.
void M_Main_enter() {}
void M_ToggleMenu_f() {}
void M_Keydown(int, int) {}
