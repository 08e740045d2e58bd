// 2-D drawing: pictures, characters, the loading disc.
#pragma once

#include "core/common.h"

// A picture ready to draw; the status bar and the menus keep the pointers.
struct pic_t {
    int width;  // screen pixels
    int height;
    int texture;
    float s0, t0, s1, t1;  // texture coordinates of the top-left and bottom-right corners
};

void Draw_Init();
void Draw_BeginDisc();
void Draw_EndDisc();
void Draw_Character(int x, int y, int num);
void Draw_String(int x, int y, const char *str);
void Draw_CharBegin();
void Draw_CharEnd();
void Draw_ConsoleBackground(int lines);
pic_t *Draw_CachePic(const char *path);
void Draw_Pic(int x, int y, const pic_t *pic);
void Draw_TransPic(int x, int y, const pic_t *pic);
void Draw_TransPicTranslate(int x, int y, const pic_t *pic, const byte *translation);
void Draw_FadeScreen();
