// Composition of each frame on screen.
#pragma once

extern int scr_disabled_for_loading;
extern int sbar_lines;
extern float scr_con_current;
// Seconds the centre print still shows; a level spawn ends it.
extern float scr_center_time_left;

void SCR_Init();
void SCR_UpdateScreen();
void SCR_BeginLoadingPlaque();
void SCR_EndLoadingPlaque();
// 1 when the player answers yes to the question in text, else 0.
int SCR_ModalMessage(const char *text);
