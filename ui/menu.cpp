#include "ui/menu.h"

// Placeholder: the menus arrive later.
void M_Init() {}
void M_Quit_enter() {}
