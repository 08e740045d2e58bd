// The console: text ring, printing, notify lines and the log.
#pragma once

#include "core/common.h"

constexpr int CON_TEXTSIZE = 16384;
constexpr int CON_NUM_TIMES = 4;  // notify lines shown over the game view

extern char *con_text;  // CON_TEXTSIZE bytes: con_total_lines lines of con_line_width
extern int con_line_width;
extern int con_total_lines;
extern int con_current_line;  // grows for ever; its slot is this mod con_total_lines
extern int con_column;
extern int con_backscroll;
extern float con_notify_times[CON_NUM_TIMES];  // realtime each line began; 0 = not shown
extern int con_pending_cr;
extern int con_initialized;
extern int con_debug_log;
extern int con_forced_up;  // the screen forces the console full-screen (no level shown)
extern int con_notify_height;
extern int con_visible_height;
extern int clearnotify;

void Con_Init();
void Con_Printf(const char *fmt, ...) K_PRINTF(1, 2);
void Con_DPrintf(const char *fmt, ...) K_PRINTF(1, 2);
void Con_PrintfNoUpdate(const char *fmt, ...) K_PRINTF(1, 2);
void Con_ResizeBuffer();
void Con_ResetNotifyTimes();
void Con_DrawNotifyLines();
void Con_DrawConsoleText(int lines, int drawinput);
void Con_AppendText(const char *text);
void Con_NewLine();
void Con_AppendLogFile(const char *path, const char *fmt, ...) K_PRINTF(2, 3);
void Con_ModalNotice(const char *text);
void Con_ToggleConsole_f();
void Con_MessageMode_f();
void Con_MessageMode2_f();
void Con_Clear_f();
