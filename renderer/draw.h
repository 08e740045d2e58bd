// 2-D drawing: pictures, characters, flat rectangles and the loading disc,
// in screen pixels with (0, 0) at the top-left corner (after R_setup2D).
#pragma once

#include "core/common.h"

// A picture ready to draw; the status bar and the menus keep the pointers.
struct pic_t {
    int width;  // screen pixels
    int height;
    int texture;
    float s0, t0, s1, t1;  // texture coordinates of the top-left and bottom-right corners
};

constexpr int MAX_CACHED_PICS = 128;

extern pic_t *draw_disc;
extern pic_t *draw_backtile;

void Draw_Init();
pic_t *Draw_loadPicFromWad(const char *name);
pic_t *Draw_CachePic(const char *path);

void Draw_Character(int x, int y, int num);
void Draw_String(int x, int y, const char *str);
// Bracket many characters into one batch; pairs nest.
void Draw_CharBegin();
void Draw_CharEnd();

void Draw_Pic(int x, int y, const pic_t *pic);
// Draw_Pic of the part of the picture that lies on the drawing surface.
void Draw_TransPic(int x, int y, const pic_t *pic);
// The setup menu's player picture with its colours translated; the picture
// must be "gfx/menuplyr.lmp" from Draw_CachePic.
void Draw_TransPicTranslate(int x, int y, const pic_t *pic, const byte *translation);
void Draw_ConsoleBackground(int lines);
void Draw_TileClear(int x, int y, int w, int h);
void Draw_Fill(int x, int y, int w, int h, int colour);
void Draw_FadeScreen();
void Draw_BeginDisc();
void Draw_EndDisc();
