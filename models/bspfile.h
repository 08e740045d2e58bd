// The version-29 level file as it lies on disk: the header with its lump
// directory and the fixed-size record of every lump. All values are
// little-endian and the records are packed; the loader reads them field by
// field and the level writer in tools/ writes them the same way, so these
// layouts are the one description both sides share.
#pragma once

#include <cstdint>

constexpr int BSP_VERSION = 29;

// Lump directory indices, in header order.
enum {
    LUMP_ENTITIES = 0,
    LUMP_PLANES = 1,
    LUMP_TEXTURES = 2,
    LUMP_VERTEXES = 3,
    LUMP_VISIBILITY = 4,
    LUMP_NODES = 5,
    LUMP_TEXINFO = 6,
    LUMP_FACES = 7,
    LUMP_LIGHTING = 8,
    LUMP_CLIPNODES = 9,
    LUMP_LEAFS = 10,
    LUMP_MARKSURFACES = 11,
    LUMP_EDGES = 12,
    LUMP_SURFEDGES = 13,
    LUMP_MODELS = 14,
    BSP_NUM_LUMPS = 15
};

struct bsp_disk_lump_t {
    int32_t offset;  // from the start of the file
    int32_t length;  // bytes
};

struct bsp_disk_header_t {
    int32_t version;
    bsp_disk_lump_t lumps[BSP_NUM_LUMPS];
};
constexpr int BSP_HEADER_SIZE = 124;
static_assert(sizeof(bsp_disk_header_t) == BSP_HEADER_SIZE);

// Plane kinds: 0..2 the normal lies along x, y or z; 3..5 it is nearest that axis.
enum { PLANE_X = 0, PLANE_Y = 1, PLANE_Z = 2, PLANE_ANYX = 3, PLANE_ANYY = 4, PLANE_ANYZ = 5 };

struct bsp_disk_plane_t {
    float normal[3];
    float dist;
    int32_t type;
};
constexpr int BSP_PLANE_SIZE = 20;
static_assert(sizeof(bsp_disk_plane_t) == BSP_PLANE_SIZE);

struct bsp_disk_vertex_t {
    float point[3];
};
constexpr int BSP_VERTEX_SIZE = 12;
static_assert(sizeof(bsp_disk_vertex_t) == BSP_VERTEX_SIZE);

struct bsp_disk_node_t {
    int32_t planenum;
    int16_t children[2];  // >= 0 node index; < 0 leaf -1 - child
    int16_t mins[3];
    int16_t maxs[3];
    uint16_t firstface;
    uint16_t numfaces;
};
constexpr int BSP_NODE_SIZE = 24;
static_assert(sizeof(bsp_disk_node_t) == BSP_NODE_SIZE);

constexpr int TEXINFO_SPECIAL = 1;  // sky and liquids: no lightmap, no extent limit

struct bsp_disk_texinfo_t {
    float vecs[2][4];  // s and t: x, y, z, offset
    int32_t miptex;
    int32_t flags;
};
constexpr int BSP_TEXINFO_SIZE = 40;
static_assert(sizeof(bsp_disk_texinfo_t) == BSP_TEXINFO_SIZE);

constexpr int BSP_MAX_LIGHTSTYLES = 4;

struct bsp_disk_face_t {
    int16_t planenum;
    int16_t side;  // non-zero: the face looks along the back of the plane
    int32_t firstedge;
    int16_t numedges;
    int16_t texinfo;
    uint8_t styles[BSP_MAX_LIGHTSTYLES];  // 255 = none
    int32_t lightofs;                     // -1 = none
};
constexpr int BSP_FACE_SIZE = 20;
static_assert(sizeof(bsp_disk_face_t) == BSP_FACE_SIZE);

struct bsp_disk_clipnode_t {
    int32_t planenum;
    int16_t children[2];  // >= 0 clip node index; < 0 contents
};
constexpr int BSP_CLIPNODE_SIZE = 8;
static_assert(sizeof(bsp_disk_clipnode_t) == BSP_CLIPNODE_SIZE);

constexpr int BSP_NUM_AMBIENTS = 4;  // water, sky, slime, lava

struct bsp_disk_leaf_t {
    int32_t contents;
    int32_t visofs;  // -1 = no visibility row
    int16_t mins[3];
    int16_t maxs[3];
    uint16_t firstmarksurface;
    uint16_t nummarksurfaces;
    uint8_t ambient_level[BSP_NUM_AMBIENTS];
};
constexpr int BSP_LEAF_SIZE = 28;
static_assert(sizeof(bsp_disk_leaf_t) == BSP_LEAF_SIZE);

constexpr int BSP_MARKSURFACE_SIZE = 2;  // uint16 face index

struct bsp_disk_edge_t {
    uint16_t v[2];
};
constexpr int BSP_EDGE_SIZE = 4;
static_assert(sizeof(bsp_disk_edge_t) == BSP_EDGE_SIZE);

constexpr int BSP_SURFEDGE_SIZE = 4;  // int32: >= 0 edge forwards, < 0 edge -index backwards

constexpr int BSP_MAX_HULLS = 4;

struct bsp_disk_submodel_t {
    float mins[3];
    float maxs[3];
    float origin[3];
    int32_t headnode[BSP_MAX_HULLS];  // hull 0 drawing node, hulls 1-3 clip node
    int32_t visleafs;
    int32_t firstface;
    int32_t numfaces;
};
constexpr int BSP_SUBMODEL_SIZE = 64;
static_assert(sizeof(bsp_disk_submodel_t) == BSP_SUBMODEL_SIZE);

// Textures lump: int32 count, int32 offset[count] from the start of the lump
// (-1 = empty slot), then each texture: this header followed by the four
// mip levels of 8-bit pixels (width x height, each level halved).
constexpr int BSP_MIPLEVELS = 4;
constexpr int BSP_TEXTURE_NAME = 16;

struct bsp_disk_miptex_t {
    char name[BSP_TEXTURE_NAME];
    uint32_t width;
    uint32_t height;
    uint32_t offsets[BSP_MIPLEVELS];  // from the start of this header
};
constexpr int BSP_MIPTEX_SIZE = 40;
static_assert(sizeof(bsp_disk_miptex_t) == BSP_MIPTEX_SIZE);

// Leaf contents as stored in the file.
constexpr int CONTENTS_EMPTY = -1;
constexpr int CONTENTS_SOLID = -2;
constexpr int CONTENTS_WATER = -3;
constexpr int CONTENTS_SLIME = -4;
constexpr int CONTENTS_LAVA = -5;
constexpr int CONTENTS_SKY = -6;
constexpr int CONTENTS_CURRENT_0 = -9;
constexpr int CONTENTS_CURRENT_90 = -10;
constexpr int CONTENTS_CURRENT_180 = -11;
constexpr int CONTENTS_CURRENT_270 = -12;
constexpr int CONTENTS_CURRENT_UP = -13;
constexpr int CONTENTS_CURRENT_DOWN = -14;
