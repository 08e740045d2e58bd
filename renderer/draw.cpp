#include "renderer/draw.h"

// Placeholder: 2-D drawing arrives with the renderer.
void Draw_Init() {}
void Draw_BeginDisc() {}
void Draw_EndDisc() {}
void Draw_Character(int, int, int) {}
void Draw_String(int, int, const char *) {}
void Draw_CharBegin() {}
void Draw_CharEnd() {}
void Draw_ConsoleBackground(int) {}
