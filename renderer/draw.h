// 2-D drawing: pictures, characters, the loading disc.
#pragma once

void Draw_Init();
void Draw_BeginDisc();
void Draw_EndDisc();
