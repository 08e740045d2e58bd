// Writer for "VKSP" sprites.
#pragma once

#include <cstdint>
#include <vector>

#include "models/spritefile.h"

struct SpriteImage {
    int origin[2] = {0, 0};  // top-left corner relative to the entity, y upward
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width x height; empty: filled with one colour
    uint8_t colour = 15;
};

struct SpriteFrame {
    bool group = false;
    std::vector<float> intervals;  // groups only, one per image
    std::vector<SpriteImage> images;  // a single frame has one
};

struct SpriteSpec {
    int version = SPRITE_VERSION;
    int type = 0;
    float radius = 16;
    int width = 0, height = 0;  // 0: the largest frame's
    float beamlength = 0;
    int synctype = 0;
    std::vector<SpriteFrame> frames;
};

std::vector<uint8_t> SpriteWrite(const SpriteSpec &spec);
// One image of the given size centred on the entity.
SpriteImage SpriteCentredImage(int width, int height, uint8_t colour);
