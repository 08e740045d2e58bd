// The menu system.
#pragma once

void M_Init();
void M_Quit_enter();
