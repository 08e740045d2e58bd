// The console: text ring, printing, notify lines and the log.
#pragma once

#include "core/common.h"

extern int con_initialized;
extern int con_forced_up;   // the screen forces the console full-screen (no level shown)
extern int con_line_width;
extern int con_total_lines;
extern int con_current_line;
extern int con_backscroll;
extern int con_notify_lines;

void Con_Init();
void Con_Printf(const char *fmt, ...) K_PRINTF(1, 2);
void Con_DPrintf(const char *fmt, ...) K_PRINTF(1, 2);
void Con_PrintfNoUpdate(const char *fmt, ...) K_PRINTF(1, 2);
void Con_ResizeBuffer();
void Con_ResetNotifyTimes();
void Con_DrawNotifyLines();
void Con_DrawConsoleText(int lines, int drawinput);
void Con_ModalNotice(const char *text);
void Con_ToggleConsole_f();
