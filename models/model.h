// The model table shared by server and client, and the in-memory records of
// the three model kinds: brush models (levels and their inline submodels),
// alias meshes and sprites.
//
// In-memory records use native pointers and sizes; only the file layouts in
// bspfile.h, aliasfile.h and spritefile.h are fixed.
#pragma once

#include "core/common.h"
#include "core/mathlib.h"
#include "core/zone.h"
#include "models/aliasfile.h"
#include "models/bspfile.h"
#include "models/spritefile.h"

constexpr int MAX_MOD_KNOWN = 512;
constexpr int MAX_MOD_NAME = 512;

// Visibility rows are expanded into fixed buffers: a level may hold at most
// this many visible leaves besides the shared solid leaf 0.
constexpr int MAX_MAP_LEAFS = 8192;
constexpr int MAX_VIS_ROW = MAX_MAP_LEAFS / 8;

enum { MOD_BRUSH = 0, MOD_SPRITE = 1, MOD_ALIAS = 2 };

struct efrag_t;           // the client's entity fragments
struct surface_poly_t;    // the renderer's polygons of a surface
struct lightmap_block_t;  // the renderer's lightmap textures
struct bsp_surface_t;

// ------------------------------------------------------------ brush models

// Surface flags.
constexpr int SURF_BACKSIDE = 0x02;     // the face looks along the back of its plane
constexpr int SURF_SKY = 0x04;
constexpr int SURF_TURBULENT = 0x10;    // liquid
constexpr int SURF_NO_LIGHTMAP = 0x20;
constexpr int SURF_UNDERLIQUID = 0x80;  // listed by a leaf that is not empty

struct bsp_edge_t {
    uint16_t v[2];  // vertex indices
};

// A texture of the map; its four mip levels of pixels follow the record.
struct bsp_texture_t {
    char name[BSP_TEXTURE_NAME];  // always NUL-terminated
    int16_t width;
    int16_t height;
    bsp_texture_t *texturechain_next;  // renderer: next texture with a chain this frame
    bsp_surface_t *texturechain;       // renderer: first surface of this texture's chain
    int animtotal;                     // frames of the sequence x 2; 0 = not animated
    int animmin, animmax;              // this frame's slice of [0, animtotal)
    bsp_texture_t *animnext;           // next frame of the sequence
    bsp_texture_t *altanims;           // first frame of the alternate sequence
    int mipoffsets[BSP_MIPLEVELS];     // from the start of this record
    int texture_number;                // what R_Texture_create returned; 0 without video
};

// The pixels of one mip level.
inline byte *Mod_TextureMip(bsp_texture_t *t, int level) { return (byte *)t + t->mipoffsets[level]; }

struct bsp_texinfo_t {
    float vecs[2][4];  // s and t: x, y, z, offset
    bsp_texture_t *texture;
    int flags;  // TEXINFO_SPECIAL
};

struct bsp_surface_t {
    int visitframe;  // renderer: r_framecount when a visible leaf listed it
    bsp_plane_t *plane;
    int flags;      // SURF_*
    int firstedge;  // into the model's surfaceedges
    int numedges;
    int16_t texturemins[2];
    int16_t extents[2];
    surface_poly_t *polys;        // renderer
    bsp_surface_t *texturechain;  // renderer
    byte in_texturechain;         // renderer
    bsp_texinfo_t *texinfo;
    bsp_surface_t *lightmapchain;      // renderer
    byte in_lightmapchain;             // renderer
    lightmap_block_t *lightmap_block;  // renderer: null = no lightmap
    int light_s, light_t;              // renderer: texel position in the block
    byte *samples;                     // into the model's lightdata; null when none
    byte styles[BSP_MAX_LIGHTSTYLES];  // 255 ends the list
    int cached_light[BSP_MAX_LIGHTSTYLES];  // renderer
    int dlight_frame;                       // renderer
    int dlight_bits;                        // renderer
    byte cached_dlight;                     // renderer
};

// Nodes and leaves begin alike: a record whose contents is >= 0 is a node,
// a negative one a leaf, so children are followed without knowing their kind.
struct bsp_node_t {
    int contents;    // always 0
    int visitframe;  // renderer: r_visframecount when in the visible set
    float mins[3];
    float maxs[3];
    bsp_node_t *parent;
    bsp_plane_t *plane;
    bsp_node_t *children[2];  // node or leaf
    uint16_t firstsurface;
    uint16_t numsurfaces;
};

struct bsp_leaf_t {
    int contents;  // CONTENTS_*
    int visitframe;
    float mins[3];
    float maxs[3];
    bsp_node_t *parent;
    byte *visrow;      // compressed row in the model's visibility; null when none
    efrag_t *efrags;   // client: the entity fragments in this leaf
    bsp_surface_t **firstmarksurface;
    int nummarksurfaces;
    byte ambient_levels[BSP_NUM_AMBIENTS];  // water, sky, slime, lava
};

struct bsp_clipnode_t {
    int planenum;
    int16_t children[2];  // >= 0 clip node index; < 0 contents
};

struct bsp_hull_t {
    bsp_clipnode_t *clipnodes;
    bsp_plane_t *planes;
    int firstclipnode;
    int lastclipnode;
    float clipmins[3];
    float clipmaxs[3];
};

struct bsp_submodel_t {
    float mins[3];  // the file's box widened by 1 on every side
    float maxs[3];
    float origin[3];
    int headnode[BSP_MAX_HULLS];
    int visleafs;
    int firstface;
    int numfaces;
};

// ------------------------------------------------------------- alias models

constexpr int MAX_ALIAS_SKINS = 32;
constexpr int MAX_ALIAS_VERTS = 1024;
constexpr int MAX_ALIAS_TRIS = 2048;
constexpr int MAX_ALIAS_POSES = 256;
constexpr int MAX_ALIAS_SKIN_HEIGHT = 480;

struct alias_frame_t {
    int firstpose;
    int numposes;
    float interval;  // seconds per pose of a group
    char name[ALIAS_FRAME_NAME];
};

// The whole model is one block (moved by the cache), so its parts refer to
// each other by byte offsets from the start of this header.
struct alias_header_t {
    float scale[3];
    float scaleorigin[3];
    float boundingradius;
    float eyeposition[3];
    int numskins;
    int skinwidth;
    int skinheight;
    int numverts;
    int numtris;
    int numframes;
    float averagesize;
    int numposes;
    int numorderverts;   // vertices of the command list = pose vertices
    int posedataoffset;  // numposes x numorderverts alias_vertex_t
    int commandsoffset;  // the drawing command list
    int skintextures[MAX_ALIAS_SKINS][4];  // four animation slots per skin
    int skinpixeloffsets[MAX_ALIAS_SKINS];  // each skin's first 8-bit image
    alias_frame_t frames[];                 // numframes
};

// ------------------------------------------------------------------ sprites

struct sprite_frame_t {
    int width;
    int height;
    float up, down, left, right;
    int texture_number;
};

struct sprite_group_t {
    int count;
    float *intervals;           // count values as stored in the file
    sprite_frame_t *frames[];   // count
};

struct sprite_frame_entry_t {
    int kind;  // SPRITE_FRAME_SINGLE or a group
    union {
        sprite_frame_t *single;
        sprite_group_t *group;
    };
};

struct sprite_header_t {
    int kind;
    int width;
    int height;
    int numframes;
    float beamlength;
    sprite_frame_entry_t frames[];  // numframes
};

// -------------------------------------------------------------- the record

struct model_t {
    char name[MAX_MOD_NAME];  // file name, or "*%i" for an inline submodel
    int loadneeded;           // 1 while the record holds no loaded data
    int kind;                 // MOD_*
    int numframes;
    int synckind;  // SYNC_*
    int flags;     // MDLF_*
    float mins[3], maxs[3];
    float radius;

    int firstownsurface, numownsurfaces;  // this (sub)model's range of surfaces

    int numsubmodels;
    bsp_submodel_t *submodels;
    int numplanes;
    bsp_plane_t *planes;
    int numleaves;  // visible leaves (the map's or the submodel's)
    bsp_leaf_t *leaves;  // leaf 0 is the shared solid leaf
    int numvertices;
    vec3_t *vertices;
    int numedges;
    bsp_edge_t *edges;
    int numnodes;
    bsp_node_t *nodes;
    int numtexinfos;
    bsp_texinfo_t *texinfos;
    int numsurfaces;
    bsp_surface_t *surfaces;
    int numsurfaceedges;
    int *surfaceedges;
    int numclipnodes;
    bsp_clipnode_t *clipnodes;
    int nummarksurfaces;
    bsp_surface_t **marksurfaces;
    bsp_hull_t hulls[BSP_MAX_HULLS];
    int numtextures;
    bsp_texture_t **textures;  // a null entry is a missing texture
    byte *visibility;          // null when the map has none
    int visibilitysize;        // bytes of visibility; row expansion stops there
    byte *lightdata;           // null when the map has none
    char *entitytext;

    // alias: the evictable block; sprite: the sprite_header_t on the hunk
    cache_handle_t cache;
};

// ------------------------------------------------------------ the interface

extern model_t mod_knownmodels[MAX_MOD_KNOWN];
extern int mod_numknown;
extern model_t *loadmodel;
extern char loadbasename[32];

void Mod_Init();
model_t *Mod_ForName(const char *name, int crash);
model_t *Mod_lookupName(const char *name);
model_t *Mod_loadIfNeeded(model_t *mod, int crash);
model_t *Mod_loadModelFile(model_t *mod, int crash);
void Mod_TouchModel(const char *name);
void Mod_ClearAll();
void *Mod_Extradata(model_t *mod);
// Gives up the model load in progress, if any: the record goes back to
// unloaded, with no pointer into what the load built, and the hunk is
// released back to where the load began. Textures it created stay in the
// texture table. Every error that ends the game passes through here, so a
// load cut short by any error (a hunk too full for it, too) leaves nothing
// of itself behind; outside a load it does nothing.
void Mod_AbortLoad();
void Mod_Print();

// Loaders, called by Mod_loadModelFile with the file image.
void Mod_LoadBrushModel(model_t *mod, byte *buffer, int length);
void Mod_LoadAliasModel(model_t *mod, byte *buffer, int length);
void Mod_LoadSpriteModel(model_t *mod, byte *buffer, int length);

// The vertex a surface edge starts from: edge e >= 0 runs from its vertex 0,
// e < 0 is edge -e run backwards from its vertex 1. Every reader of surface
// edges goes through this one rule; the loader has checked every edge.
inline float *Mod_surfaceEdgeVertex(const model_t *mod, int surfedge) {
    const bsp_edge_t *e = surfedge >= 0 ? &mod->edges[surfedge] : &mod->edges[-surfedge];
    return mod->vertices[surfedge >= 0 ? e->v[0] : e->v[1]];
}

// Leaf lookup and visibility sets.
bsp_leaf_t *Mod_PointInLeaf(const float point[3], model_t *model);
const byte *Mod_LeafPVS(bsp_leaf_t *leaf, model_t *model);
byte *Mod_expandVisRow(const byte *row, model_t *model);

// Alias mesh command lists.
void R_Mesh_buildModel(model_t *mod, alias_header_t *header, const alias_disk_triangle_t *triangles,
                       const alias_disk_stvert_t *stverts);
