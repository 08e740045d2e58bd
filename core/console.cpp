#include "core/console.h"

#include <cstdarg>

// Placeholder: link stubs until this module is written.

int con_initialized{};
int con_forced_up{};
int con_line_width{};
int con_total_lines{};
int con_current_line{};
int con_backscroll{};
int con_notify_lines{};
void Con_Init() {}
void Con_Printf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
}
void Con_DPrintf(const char *, ...) {}
void Con_PrintfNoUpdate(const char *, ...) {}
void Con_ResizeBuffer() {}
void Con_ResetNotifyTimes() {}
void Con_DrawNotifyLines() {}
void Con_DrawConsoleText(int, int) {}
void Con_ModalNotice(const char *) {}
void Con_ToggleConsole_f() {}
