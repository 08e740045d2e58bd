// Composition of each frame on screen: the view rectangle, the console
// slide, the 2-D overlays in their fixed order, the centre print, the
// loading plaque and the modal question.
#pragma once

#include "core/common.h"

struct cvar_t;

extern int scr_disabled_for_loading;  // while set no frame is drawn or presented
extern int sbar_lines;                // 0, 24 or 48 pixels kept for the status bar
extern float scr_con_current;         // the console's current height in pixels
// Seconds the centre print still shows; a level spawn ends it.
extern float scr_center_time_left;
extern cvar_t scr_viewsize;  // "viewsize"

void SCR_Init();
void SCR_UpdateScreen();
void SCR_BeginLoadingPlaque();
void SCR_EndLoadingPlaque();
// Forgets the frame an error jumped out of: a loading plaque or a question
// whose one frame it was is no longer being drawn. The loading plaque's
// hold on drawing is SCR_EndLoadingPlaque's.
void SCR_AbandonFrame();
// Shows text in the middle of the screen (centre prints, finale and cutscene text).
void SCR_CenterPrint(const char *text);
// 1 when the player answers yes to the question in text, else 0.
int SCR_ModalMessage(const char *text);
// The vertical field of view of a rectangle for a horizontal one, in degrees.
float SCR_FovYFromFovX(float fov_x, float width, float height);
// Slides the console toward its target height for this frame and decides
// whether it must cover the screen (no level shown).
void SCR_UpdateConsoleHeight();
void SCR_SizeUp_f();
void SCR_SizeDown_f();
