// The renderer's entry points for the rest of the engine: start-up, the
// frame, 2-D set-up, particles, player skins, and the per-frame statistics.
#pragma once

#include "core/cvar.h"
#include "core/mathlib.h"

struct client_entity_t;

// The view drawn last (read by the host, sound and the screen).
extern vec3_t r_viewOrigin;
extern vec3_t r_viewZ;  // forward
extern vec3_t r_viewRight;
extern vec3_t r_viewUp;

// Set by video start-up: the chosen EGL configuration has stencil bits.
extern byte r_stencil_available;

// The window's drawable rectangle, refreshed by R_beginRendering every frame.
extern int r_viewportX, r_viewportY, r_viewportWidth, r_viewportHeight;

// Read by the BSP loader: subdivision sizes of liquid and sky surfaces.
extern cvar_t r_water_subdivision;
extern cvar_t r_sky_subdivision;
// Read by the system layer's mouse-grab rule.
extern cvar_t r_fullscreen;

// Per-frame drawing counters, reset by R_setupFrame, totalled at the end of
// the scene, shown by the screen's statistics lines.
struct render_stats_t {
    int sprites;
    int alias_models, alias_polygons;
    int brush_models;
    int texture_chains;
    // [path][0 surfaces, 1 polygons]; paths: 0 plain, 1 lightmap pass, 2 two-unit
    int normal[3][2];
    int warped[3][2];  // the same for surfaces under liquid
    int liquid[2];
    int sky[2];
    // Totals.
    int normal_total[2];
    int warped_total[2];
    int all_total[2];
    int path_total[3][2];
};
extern render_stats_t r_stats;

void R_Init();
void R_setupFrame();
// Rebuilds the eye and the view vectors, which cull and draw the next
// R_renderView, from r_refdef: for a second view drawn in the same frame.
void R_setupViewVectors();
void R_renderView();
void R_setup2D();
// Puts the renderer at rest after an error jumped out of the middle of its
// drawing: an environment capture under way is ended (window, view
// rectangle, angles and its buffer as before it began) and the matrix
// stacks hold one matrix each again. Raises no error itself.
void R_abandonFrame();

// Player slot p's skin in its colours (p = 0 .. max_clients - 1).
void R_TranslatePlayerSkin(int player);

// Level start (after the level's models are loaded).
void R_beginNewMap();

// Called by the BSP loader: cuts a sky or liquid surface into polygons no
// larger than size and attaches them to the surface; creates or refills the
// two sky layers from a sky texture.
struct model_t;
struct bsp_surface_t;
struct bsp_texture_t;
// Cuts a sky or liquid surface into small polygons on the hunk; the vertex
// count of a piece too large to cut, 0 when the surface was cut whole.
int R_Surface_subdivide(model_t *model, bsp_surface_t *surface, float size);
void R_Sky_loadTextures(bsp_texture_t *texture);

// Entity fragments: link an entity into the world leaves it touches.
struct bsp_node_t;
bsp_node_t *R_Efrag_add(client_entity_t *entity);
void R_Efrag_remove(client_entity_t *entity);

// ----------------------------------------------------------------- particles
void R_Particles_initialize();
void R_Particles_clear();
void R_Particles_draw();
void R_EntityParticles(const client_entity_t *entity);
void R_RunParticleEffect(const float origin[3], const float direction[3], int colour, int count);
void R_ParseParticleEffect();
void R_ParticleExplosion(const float origin[3]);
void R_ParticleExplosion2(const float origin[3], int first_colour, int colour_count);
void R_BlobExplosion(const float origin[3]);
void R_LavaSplash(const float origin[3]);
void R_TeleportSplash(const float origin[3]);
void R_RocketTrail(float start[3], const float end[3], int kind);
void R_PointFile_f();
