// The video entry points.
#pragma once

#include "core/common.h"

// The video description read by the client, renderer, screen, console and menus.
struct vid_t {
    byte *colorMap;          // the colour-map lump, 64 rows of 256 palette indexes
    int fullbrightCount;     // 256 minus the int32 at byte 8192 of the colour map
    int width;               // drawing size in pixels
    int height;
    float aspectRatio;       // height / width x 4/3
    int pageCount;
    int recalculateView;     // the view rectangle must be recomputed
};

extern vid_t vid;

void VID_Init(byte *palette);
void VID_Shutdown();
