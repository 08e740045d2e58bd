// State and functions shared by the renderer's own files.
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"
#include "renderer/render.h"

struct model_t;
struct bsp_leaf_t;
struct bsp_node_t;
struct bsp_surface_t;
struct client_entity_t;

// ---------------------------------------------------------------- r_main.cpp
extern int r_framecount;  // increased by every R_setupFrame
extern bsp_leaf_t *r_viewleaf;
extern bsp_leaf_t *r_oldviewleaf;
extern bsp_plane_t r_frustum[4];
extern int r_lightstylevalue[256];  // 256 = normal brightness
extern float r_depth_min, r_depth_max;
extern int r_ztrick_frame;
extern int r_envmap_active;  // "r_envMap" is rendering: 256 x 256 viewport, no view model

extern cvar_t r_fullscreenfx;
extern cvar_t r_player_nocolors;
extern cvar_t r_player_downsampling;
extern cvar_t r_meshmodel_double_eyes;
extern cvar_t r_meshmodel_affine_filtering;
extern cvar_t r_meshmodel_smooth_shading;
extern cvar_t r_meshmodel_shadow_stencil;
extern cvar_t r_meshmodel_shadow;
extern cvar_t r_multitexturing;
extern cvar_t r_texture_sort;
extern cvar_t r_tjunctions_report;
extern cvar_t r_tjunctions_keep;
extern cvar_t r_lightflash;
extern cvar_t r_lightmap_mipmap;
extern cvar_t r_lightmap_upload_delayed;
extern cvar_t r_lightmap_upload_full;
extern cvar_t r_lightmap_backface_lighting;
extern cvar_t r_lightmap_dynamic;
extern cvar_t r_lightmap_only;
extern cvar_t r_lightmap_disabled;
extern cvar_t r_draw_viewmodel;
extern cvar_t r_draw_entities;
extern cvar_t r_draw_world;
extern cvar_t r_novis;
extern cvar_t r_cull;
extern cvar_t r_zfix;
extern cvar_t r_ztrick;
extern cvar_t r_clear;
extern cvar_t r_disabled;
extern cvar_t r_texture_nobind;

// Multiplies the current model-view matrix by the entity's placement.
void R_Entity_applyTransform(const client_entity_t *entity);
// The scene from the current view, without the r_disabled check.
void R_renderScene();
// The GL viewport (x, y, width, height) of a view rectangle.
struct view_rect_t;
void R_viewportForRect(const view_rect_t *rect, int out[4]);
// Shadows through the stencil buffer: the variables allow it and the surface has one.
bool R_stencilShadows();

// ----------------------------------------------------------- particles.cpp
enum particle_kind_t {
    PARTICLE_STATIC = 0,
    PARTICLE_GRAVITY = 1,
    PARTICLE_SLOW_GRAVITY = 2,
    PARTICLE_FIRE = 3,
    PARTICLE_EXPLOSION = 4,
    PARTICLE_EXPLOSION_FADE = 5,
    PARTICLE_BLOB_GROW = 6,
    PARTICLE_BLOB_SHRINK = 7,
};

struct particle_t {
    vec3_t origin;
    float colour;  // palette index, used truncated and masked to 0..255
    particle_t *next;
    vec3_t velocity;
    float ramp;  // position in the colour ramp of its kind
    float die;   // client time of death
    int kind;    // particle_kind_t
};

extern int r_numparticles;  // the pool's size
extern cvar_t r_particles_min_size, r_particles_max_size, r_particles_size;
extern cvar_t r_particles_att_a, r_particles_att_b, r_particles_att_c;
// The heads of the two lists (active newest first).
particle_t *R_Particles_active();
particle_t *R_Particles_free();
// Edge length in pixels of a particle at this distance from the eye.
float R_Particles_sizeAtDistance(float distance);

// ------------------------------------------------------------- r_misc.cpp
void R_EnvMap_f();
void R_TimeRefresh_f();

// ---------------------------------------------- world and brush surfaces

struct bsp_texture_t;
struct dynamic_light_t;

// One polygon of a brush surface, on the level hunk: a triangle fan of
// numverts stored vertices {x, y, z, s, t, lightmap s, lightmap t}.
constexpr int POLY_VERTEX_FLOATS = 7;
constexpr int POLY_TEXTURE = 3;   // first float of the texture coordinates
constexpr int POLY_LIGHTMAP = 5;  // first float of the lightmap coordinates
struct surface_poly_t {
    surface_poly_t *next;
    int numverts;
    int flags;  // the surface's flags for lightmapped polygons, 0 for sky and liquid pieces
    float verts[][POLY_VERTEX_FLOATS];
};

extern int r_visframecount;                // stamps the nodes and leaves of the current visible set
extern bsp_texture_t *texturechain_list;   // textures whose chains hold surfaces this frame
extern bsp_texture_t *r_sky_texture;       // the world's sky, chosen by R_beginNewMap
extern int r_sky_solid_texture;            // the two sky layers; -1 until the first sky
extern int r_sky_alpha_texture;
extern client_entity_t r_worldentity;      // draws the world's surfaces (frame 0)

// Counts one surface and the triangles of its polygons into counts[0] and [1].
void R_countPolys(const surface_poly_t *polys, int counts[2]);
void R_World_markLeaves(model_t *world);
void R_World_drawNode(model_t *world, bsp_node_t *node, const vec3_t origin);
void R_Surface_drawOrChain(client_entity_t *entity, bsp_surface_t *surface);
void R_Surface_drawTextureChains();
bsp_texture_t *R_BrushModel_getAnimatedTexture(int alternate, bsp_texture_t *texture);

// Each emitter appends every polygon of the list as a triangle fan to the
// triangle batch its caller opened, and counts them in r_stats.
void R_Surface_emitPolys(const surface_poly_t *polys);
void R_Surface_emitWarpedPolys(const surface_poly_t *polys);
void R_Surface_emitTurbulentPolys(const surface_poly_t *polys);
// Texture coordinates on unit 0 and lightmap coordinates on unit 1.
void R_Surface_emitTwoUnitPolys(const surface_poly_t *polys, int warped);
void R_Surface_emitLightmapPolys(const surface_poly_t *polys);
void R_Surface_emitWarpedLightmapPolys(const surface_poly_t *polys);
int R_Polygon_subdivide(int numverts, bsp_surface_t *surface, const float (*verts)[3], float size);

// s modulo 128 (with its fraction) of realtime x speed.
float R_Sky_scroll(float speed);
void R_Sky_emitPolys(const surface_poly_t *polys, float scroll);
void R_Sky_drawChain(bsp_surface_t *chain);

// ------------------------------------------------ lightmaps and dynamic lights

constexpr int LIGHTMAP_SIZE = 128;         // texels on a side of a block
constexpr int LIGHTMAP_STRIDE = 512;       // bytes per row of a block's pixels
constexpr int MAX_LIGHTMAP_BLOCKS = 64;

// A 128 x 128 RGBA lightmap texture shared by many surfaces, on the heap.
struct lightmap_block_t {
    lightmap_block_t *next;          // in lightmap_blocks, newest first
    int texture;                     // r_lightmap_texture_base + creation index
    lightmap_block_t *delayed_next;  // in lightmap_delayed_list
    uint8_t dirty_x, dirty_y, dirty_width, dirty_height;  // clean: 128, 128, 0, 0
    int *allocated;                  // 128 columns: the first free row of each
    byte modified;                   // pixels changed since the last upload
    byte delayed;                    // linked in lightmap_delayed_list
    lightmap_block_t *pass_next;     // in lightmap_pass_list
    bsp_surface_t *surfaces;         // chain of the lightmap pass (through lightmapchain)
    byte *pixels;                    // 128 x 128 RGBA
};

extern lightmap_block_t *lightmap_blocks;
extern int lightmap_block_count;
extern lightmap_block_t *lightmap_delayed_list;
extern lightmap_block_t *lightmap_pass_list;

// A new empty block at the front of lightmap_blocks, or null (and nothing
// changed) when 64 exist or memory is short.
lightmap_block_t *R_Lightmap_create();
void R_Lightmap_destroy(lightmap_block_t *block);
// Lightmap size of a surface in texels.
int R_Lightmap_width(const bsp_surface_t *s);
int R_Lightmap_height(const bsp_surface_t *s);
void R_Lightmap_buildSurface(bsp_surface_t *surface, byte *dest);
void R_Lightmap_updateSurface(bsp_surface_t *surface);
// Puts a drawn surface into its block's chain for the lightmap pass.
void R_Lightmap_chainSurface(bsp_surface_t *surface);
void R_Lightmap_bind(int unit, lightmap_block_t *block);
void R_Lightmap_drawChains();
// Uploads and unlinks every block on the delayed-upload list (unit 0).
void R_Lightmap_uploadDelayed();

// Each program has its own R_Lightmap_upload, since mipmaps are made
// differently; these are the steps both share.
void R_Lightmap_upload(int unit, lightmap_block_t *block, int full);
enum { LIGHTMAP_UPLOAD_NONE, LIGHTMAP_UPLOAD_FULL, LIGHTMAP_UPLOAD_DIRTY };
// Decides what to send and binds the block on the unit when anything is due.
int R_Lightmap_beginUpload(int unit, lightmap_block_t *block, int full);
void R_Lightmap_sendPixels(const lightmap_block_t *block, int kind);
// Marks the block clean, sets its filters and requests unit 0 again.
void R_Lightmap_endUpload(lightmap_block_t *block);

void R_Light_pushDynamicLights(model_t *model, bsp_node_t *node);
void R_Light_markSurfaces(model_t *model, const dynamic_light_t *light, int bit, int frame, bsp_node_t *node);
// Light level where the segment first meets a lit surface, or -1; hit gets
// the point where it met the plane of that surface.
int R_Light_sampleRecursive(vec3_t hit, bsp_node_t *node, const vec3_t start, const vec3_t end, model_t *model);

// ------------------------------------------------------ alias and sprite models

struct alias_header_t;

constexpr int SHADEDOT_ROWS = 16;
constexpr int SHADEDOT_COLUMNS = 256;
// Brightness of a vertex normal (column) for the fixed light seen at a yaw (row).
const float (*R_AliasModel_shadeDots())[SHADEDOT_COLUMNS];

// One alias entity on its way through the steps both programs share.
struct alias_draw_t {
    client_entity_t *entity;
    const alias_header_t *header;
    int pose;           // the pose drawn (an index into the pose data)
    float factor;       // light level x 0.005
    const float *shade; // the shade row of the entity's yaw
    vec3_t lightspot;   // where the light sample met the floor
    int has_lightspot;
};

void R_AliasModel_draw(model_t *world, client_entity_t *entity);
// Culling, lighting, pose, transform and texture; false when nothing is drawn.
bool R_AliasModel_begin(model_t *world, client_entity_t *entity, alias_draw_t *draw);
void R_AliasModel_drawMesh(const alias_draw_t *draw);
// Back to the scene's texture blending and flat shading, matrix popped.
void R_AliasModel_endMesh();
void R_AliasModel_drawShadow(const alias_draw_t *draw);
void R_AliasSetupFrame(client_entity_t *entity, const alias_header_t *header, alias_draw_t *draw);

void R_DrawSprite(client_entity_t *entity);

// ------------------------------------------------------------ entity fragments
// The recursive walk of R_Efrag_add.
void R_Efrag_splitEntity(bsp_node_t *node);
