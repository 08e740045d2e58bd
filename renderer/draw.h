// 2-D drawing: pictures, characters, the loading disc.
#pragma once

void Draw_Init();
void Draw_BeginDisc();
void Draw_EndDisc();
void Draw_Character(int x, int y, int num);
void Draw_String(int x, int y, const char *str);
void Draw_CharBegin();
void Draw_CharEnd();
void Draw_ConsoleBackground(int lines);
