// The status bar, scoreboard, intermission and finale.
#pragma once

void Sbar_Init();
// The status bar must be redrawn in full.
void Sbar_Changed();
