#include "renderer/draw.h"

// Placeholder: 2-D drawing arrives with the renderer.
void Draw_Init() {}
void Draw_BeginDisc() {}
void Draw_EndDisc() {}
