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
void R_World_markLeaves(model_t *world);
void R_World_drawNode(model_t *world, bsp_node_t *node, const vec3_t origin);
void R_Surface_drawOrChain(client_entity_t *entity, bsp_surface_t *surface);
void R_Surface_drawTextureChains();

// ------------------------------------------------ lightmaps and dynamic lights
void R_Lightmap_drawChains();
// Uploads and unlinks every block on the delayed-upload list (unit 0).
void R_Lightmap_uploadDelayed();
void R_Light_pushDynamicLights(model_t *model, bsp_node_t *node);

// ------------------------------------------------------ alias and sprite models
void R_AliasModel_draw(model_t *world, client_entity_t *entity);
void R_DrawSprite(client_entity_t *entity);
