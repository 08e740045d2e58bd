// New-map preparation: the per-level renderer state, lightmap packing, the
// drawing polygon of every lit surface, and the sky texture.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "core/console.h"
#include "core/zone.h"
#include "models/model.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"

// ------------------------------------------------------------- packing

// First fit in one block: the lowest place wins, the leftmost among equals.
static bool placeInBlock(lightmap_block_t *block, int smax, int tmax, int *x_out, int *y_out) {
    int best = LIGHTMAP_SIZE;
    int bestx = 0;
    const int *allocated = block->allocated;
    for (int x = 0; x < LIGHTMAP_SIZE - smax; x++) {
        int height = 0, j;
        for (j = 0; j < smax; j++) {
            if (allocated[x + j] >= best) break;
            if (allocated[x + j] > height) height = allocated[x + j];
        }
        if (j == smax) {
            bestx = x;
            best = height;
        }
    }
    if (best + tmax > LIGHTMAP_SIZE) return false;
    for (int j = 0; j < smax; j++) block->allocated[bestx + j] = best + tmax;
    *x_out = bestx;
    *y_out = best;
    return true;
}

static void placeLightmap(bsp_surface_t *s) {
    int smax = R_Lightmap_width(s), tmax = R_Lightmap_height(s);
    // The packer tries columns x < 128 - smax only, so a lightmap 128 wide
    // fits no block, not even a new one.
    if (smax >= LIGHTMAP_SIZE || tmax > LIGHTMAP_SIZE) return;
    lightmap_block_t *block = lightmap_blocks;
    int x = 0, y = 0;
    while (block && !placeInBlock(block, smax, tmax, &x, &y)) block = block->next;
    if (!block) {
        block = R_Lightmap_create();
        if (!block || !placeInBlock(block, smax, tmax, &x, &y)) {
            if (!block) Con_Printf("Cannot allocate a lightmap block\n");
            return;
        }
    }
    s->lightmap_block = block;
    s->light_s = x;
    s->light_t = y;
    R_Lightmap_buildSurface(s, block->pixels + y * LIGHTMAP_STRIDE + x * 4);
}

// ------------------------------------------------------------- polygons

// The polygon of a lit surface in edge order, with texture and lightmap
// coordinates (the lightmap's + 8 centres each 16-unit texel).
static surface_poly_t *buildPolygon(model_t *model, bsp_surface_t *s) {
    int n = s->numedges;
    int size = int(sizeof(surface_poly_t)) + n * POLY_VERTEX_FLOATS * int(sizeof(float));
    surface_poly_t *poly = static_cast<surface_poly_t *>(Hunk_AllocName(size, "polys"));
    poly->next = nullptr;
    poly->numverts = n;
    poly->flags = s->flags;
    const bsp_texinfo_t *tex = s->texinfo;
    float width = tex->texture && tex->texture->width > 0 ? tex->texture->width : 1;
    float height = tex->texture && tex->texture->height > 0 ? tex->texture->height : 1;
    for (int i = 0; i < n; i++) {
        const float *v = Mod_surfaceEdgeVertex(model, model->surfaceedges[s->firstedge + i]);
        float *out = poly->verts[i];
        float ss = DotProduct(v, tex->vecs[0]) + tex->vecs[0][3];
        float tt = DotProduct(v, tex->vecs[1]) + tex->vecs[1][3];
        VectorCopy(v, out);
        out[3] = ss / width;
        out[4] = tt / height;
        out[5] = (ss - s->texturemins[0] + float(s->light_s * 16) + 8) / (LIGHTMAP_SIZE * 16);
        out[6] = (tt - s->texturemins[1] + float(s->light_t * 16) + 8) / (LIGHTMAP_SIZE * 16);
    }
    return poly;
}

static bool onLine(const float *prev, const float *v, const float *next) {
    vec3_t a, b;
    VectorSubtract(v, prev, a);
    VectorSubtract(next, prev, b);
    VectorNormalize(a);
    VectorNormalize(b);
    return fabsf(a[0] - b[0]) <= 0.001f && fabsf(a[1] - b[1]) <= 0.001f && fabsf(a[2] - b[2]) <= 0.001f;
}

// Drops vertices lying on the line between their neighbours; the hunk space
// stays as allocated.
static void removeCollinear(surface_poly_t *poly) {
    int n = poly->numverts;
    for (int i = 0; i < n;) {
        const float *prev = poly->verts[(i + n - 1) % n], *next = poly->verts[(i + 1) % n];
        if (!onLine(prev, poly->verts[i], next)) {
            i++;
            continue;
        }
        memmove(poly->verts[i], poly->verts[i + 1], size_t(n - i - 1) * sizeof poly->verts[0]);
        n--;
    }
    poly->numverts = n;
}

static void prepareSurface(model_t *model, bsp_surface_t *s) {
    if (s->flags & (SURF_SKY | SURF_TURBULENT)) return;
    // A surface prepared by an earlier level must not keep a freed block.
    s->lightmap_block = nullptr;
    s->lightmapchain = nullptr;
    s->in_lightmapchain = 0;
    s->light_s = s->light_t = 0;
    placeLightmap(s);
    surface_poly_t *poly = buildPolygon(model, s);
    s->polys = poly;
    if (r_tjunctions_keep.value == 0 && !(s->flags & SURF_UNDERLIQUID)) removeCollinear(poly);
}

// ---------------------------------------------------------------- the level

static void clearLevelState(model_t *world) {
    for (int i = 0; i < 256; i++) r_lightstylevalue[i] = 264;
    memset(&r_worldentity, 0, sizeof r_worldentity);
    r_worldentity.model = world;
    if (world)
        for (int i = 0; i <= world->numleaves; i++) world->leaves[i].efrags = nullptr;
    r_viewleaf = nullptr;
    R_Particles_clear();

    while (lightmap_blocks) {
        lightmap_block_t *next = lightmap_blocks->next;
        R_Lightmap_destroy(lightmap_blocks);
        lightmap_blocks = next;
    }
    lightmap_delayed_list = nullptr;
    lightmap_pass_list = nullptr;
    lightmap_block_count = 0;
    texturechain_list = nullptr;
    r_framecount = 1;
    if (r_lightmap_texture_base == 0) {
        r_lightmap_texture_base = r_texture_count;
        r_texture_count += LIGHTMAP_TEXTURE_COUNT;
    }
}

static void chooseSky(model_t *world) {
    r_sky_texture = nullptr;
    if (!world) return;
    for (int i = 0; i < world->numtextures; i++) {
        bsp_texture_t *t = world->textures[i];
        if (!t) continue;
        if (!K_strncmp(t->name, "sky", 3)) r_sky_texture = t;
        t->texturechain_next = nullptr;
        t->texturechain = nullptr;
    }
}

void R_beginNewMap() {
    model_t *world = cl.world_model;
    clearLevelState(world);

    // Inline submodels ("*n") share the surfaces of their map, which is
    // prepared with all of them.
    for (int i = 1; i < MAX_MODELS && cl.precached_models[i]; i++) {
        model_t *m = cl.precached_models[i];
        if (m->name[0] == '*' || m->kind != MOD_BRUSH) continue;
        for (int j = 0; j < m->numsurfaces; j++) prepareSurface(m, &m->surfaces[j]);
    }
    for (lightmap_block_t *b = lightmap_blocks; b; b = b->next) R_Lightmap_upload(0, b, 1);
    chooseSky(world);
}
