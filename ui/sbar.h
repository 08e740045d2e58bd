// The status bar, scoreboard, intermission and finale.
#pragma once

void Sbar_Init();
