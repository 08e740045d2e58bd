// The menu system.
#pragma once

void M_Init();
void M_Quit_enter();
void M_Main_enter();
void M_ToggleMenu_f();
void M_Keydown(int key, int character);
