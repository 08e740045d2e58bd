#include "ui/screen.h"

// Placeholder: screen composition arrives later.
int scr_disabled_for_loading;
int sbar_lines;
float scr_con_current;
float scr_center_time_left;

void SCR_Init() {}
void SCR_UpdateScreen() {}
void SCR_BeginLoadingPlaque() {}
void SCR_EndLoadingPlaque() {}
// Placeholder: answers no until the dialog exists, so nothing is thrown away unasked.
int SCR_ModalMessage(const char *) { return 0; }
