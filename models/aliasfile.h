// The "VKPO" version-6 mesh model file as it lies on disk (little-endian,
// packed). The loader reads it field by field; the mesh writer in tools/
// writes the same layouts.
//
// After the header, in this order:
//   skins      skin count times: int32 kind (0 single, else group);
//              single: width x height palette indices;
//              group: int32 n, float intervals[n], n images
//   texture vertices   vertex count x alias_disk_stvert_t
//   triangles          triangle count x alias_disk_triangle_t
//   frames     frame count times: int32 kind (0 single, else group);
//              single: alias_disk_frame_t, then vertex count alias_disk_vertex_t;
//              group: alias_disk_group_t, float intervals[n], then n single bodies
#pragma once

#include <cstdint>

constexpr char ALIAS_MAGIC[4] = {'V', 'K', 'P', 'O'};
constexpr int ALIAS_VERSION = 6;

// Synchronisation of animations (also used by sprites).
constexpr int SYNC_SHARED = 0;
constexpr int SYNC_RANDOM = 1;

// Model flags read by the client: trails and rotation.
constexpr int MDLF_TRAIL_FIRE = 1;
constexpr int MDLF_TRAIL_SMOKE = 2;
constexpr int MDLF_TRAIL_BLOOD = 4;
constexpr int MDLF_ROTATE = 8;
constexpr int MDLF_TRAIL_TRACER = 16;
constexpr int MDLF_TRAIL_BLOOD_SPARSE = 32;
constexpr int MDLF_TRAIL_TRACER_ALT = 64;
constexpr int MDLF_TRAIL_SPOTS = 128;

struct alias_disk_header_t {
    char magic[4];
    int32_t version;
    float scale[3];
    float scale_origin[3];
    float bounding_radius;
    float eye_position[3];
    int32_t numskins;
    int32_t skinwidth;
    int32_t skinheight;
    int32_t numverts;
    int32_t numtris;
    int32_t numframes;
    int32_t synctype;
    int32_t flags;
    float size;
};
constexpr int ALIAS_HEADER_SIZE = 84;
static_assert(sizeof(alias_disk_header_t) == ALIAS_HEADER_SIZE);

constexpr int ALIAS_SKIN_SINGLE = 0;
constexpr int ALIAS_FRAME_SINGLE = 0;

struct alias_disk_stvert_t {
    int32_t onseam;
    int32_t s;
    int32_t t;
};
constexpr int ALIAS_STVERT_SIZE = 12;
static_assert(sizeof(alias_disk_stvert_t) == ALIAS_STVERT_SIZE);

struct alias_disk_triangle_t {
    int32_t facesfront;
    int32_t vertindex[3];
};
constexpr int ALIAS_TRIANGLE_SIZE = 16;
static_assert(sizeof(alias_disk_triangle_t) == ALIAS_TRIANGLE_SIZE);

// One pose vertex, in the file and in memory: position = scale origin +
// scale x value on each axis; the normal indexes the renderer's table.
struct alias_vertex_t {
    uint8_t v[3];
    uint8_t normalindex;
};
constexpr int ALIAS_VERTEX_SIZE = 4;
static_assert(sizeof(alias_vertex_t) == ALIAS_VERTEX_SIZE);
constexpr int ALIAS_NUM_NORMALS = 162;

constexpr int ALIAS_FRAME_NAME = 16;

// The head of a single frame body, before its vertices.
struct alias_disk_frame_t {
    alias_vertex_t bboxmin;
    alias_vertex_t bboxmax;
    char name[ALIAS_FRAME_NAME];
};
constexpr int ALIAS_FRAME_SIZE = 24;
static_assert(sizeof(alias_disk_frame_t) == ALIAS_FRAME_SIZE);

// The head of a frame group, after its kind word and before its intervals.
struct alias_disk_group_t {
    int32_t numframes;
    alias_vertex_t bboxmin;
    alias_vertex_t bboxmax;
};
constexpr int ALIAS_GROUP_SIZE = 12;
static_assert(sizeof(alias_disk_group_t) == ALIAS_GROUP_SIZE);
