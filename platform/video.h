// The video entry points: SDL, the window, the EGL context and the GL wrapper
// brought up and down together, the expanded palette, and the frame bracket.
#pragma once

#include "core/common.h"

// The video description read by the client, renderer, screen, console and menus.
struct vid_t {
    byte *colorMap;          // the colour-map lump, 64 rows of 256 palette indexes
    int fullbrightCount;     // 256 minus the int32 at byte 8192 of the colour map
    int width;               // drawing size in pixels
    int height;
    float aspectRatio;       // height / width x 4/3
    int pageCount;           // 1 after VID_Init; the screen rewrites it every frame
    int recalculateView;     // the view rectangle must be recomputed
};

extern vid_t vid;

// The palette expanded for texture uploads: each entry holds the bytes red,
// green, blue, alpha in memory order (read it through a byte pointer for one
// channel). Entry 255 is the transparent colour, with alpha 0.
extern uint32_t d_8to24table[256];

void VID_Init(const byte *palette);  // 768 bytes: 256 x red, green, blue
void VID_Shutdown();
void VID_SetPalette(const byte *palette);

// Fills the drawable rectangle (the whole window) and sets the viewport to it.
void R_beginRendering(int *x, int *y, int *width, int *height);
// Presents the frame.
void R_endRendering();
