#include "ui/menu.h"

// Placeholder: the menus arrive later.
int menu_state;
byte menu_return_on_error;
int menu_return_state;
char menu_return_reason[32];

void M_Init() {}
void M_Quit_enter() {}
// Placeholder: the key router's entries into the menus.
void M_Main_enter() {}
void M_ToggleMenu_f() {}
void M_Keydown(int, int) {}
