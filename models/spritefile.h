// The "VKSP" version-1 sprite file as it lies on disk (little-endian,
// packed). The loader reads it field by field; the sprite writer in tools/
// writes the same layouts.
//
// After the header, frame count entries: int32 kind (0 single, else group);
// single: sprite_disk_frame_t then width x height palette indices (255
// transparent); group: int32 n, float intervals[n], then n single bodies
// without a kind word.
#pragma once

#include <cstdint>

constexpr char SPRITE_MAGIC[4] = {'V', 'K', 'S', 'P'};
constexpr int SPRITE_VERSION = 1;

// The one sprite kind drawn along the entity's angles; every other kind
// faces the viewer.
constexpr int SPRITE_ORIENTED = 3;

constexpr int SPRITE_FRAME_SINGLE = 0;

struct sprite_disk_header_t {
    char magic[4];
    int32_t version;
    int32_t type;
    float bounding_radius;
    int32_t width;
    int32_t height;
    int32_t numframes;
    float beamlength;
    int32_t synctype;
};
constexpr int SPRITE_HEADER_SIZE = 36;
static_assert(sizeof(sprite_disk_header_t) == SPRITE_HEADER_SIZE);

struct sprite_disk_frame_t {
    int32_t origin[2];  // top-left corner relative to the entity, y upward
    int32_t width;
    int32_t height;
};
constexpr int SPRITE_FRAME_SIZE = 16;
static_assert(sizeof(sprite_disk_frame_t) == SPRITE_FRAME_SIZE);
