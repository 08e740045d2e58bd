// Lightmaps and dynamic lights: the blocks, building a surface's lightmap
// from the light styles and dynamic lights, rebuilding what went stale, the
// shared steps of the upload, the lightmap pass, marking the surfaces a
// dynamic light reaches, and sampling the light under a point.
#include <GLES2/gl2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "models/model.h"
#include "platform/oglw.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"

// Light flows from the map's samples and the dynamic lights, through the CPU pixels of shared
// blocks, to GL textures. R_Light_pushDynamicLights stamps the surfaces near a light with
// r_framecount, and R_Lightmap_updateSurface rebuilds a surface whose styles or stamp show its
// texels out of date. The block then waits with a dirty rectangle until the delayed list or a bind
// sends it. Marking has to come before updating in a frame, since only stamps of the current frame
// count. Sampling reads the map's samples directly and does not see dynamic lights.
lightmap_block_t *lightmap_blocks;
int lightmap_block_count;
lightmap_block_t *lightmap_delayed_list;
lightmap_block_t *lightmap_pass_list;

// ------------------------------------------------------------------ blocks

static void markClean(lightmap_block_t *block) {
    // An origin of 128 lies just outside the block and still fits a uint8_t; the zero size is what
    // growDirty takes as nothing dirty yet.
    block->dirty_x = block->dirty_y = LIGHTMAP_SIZE;
    block->dirty_width = block->dirty_height = 0;
}

lightmap_block_t *R_Lightmap_create() {
    if (lightmap_block_count >= MAX_LIGHTMAP_BLOCKS) return nullptr;
    lightmap_block_t *block = static_cast<lightmap_block_t *>(calloc(1, sizeof(lightmap_block_t)));
    int *allocated = static_cast<int *>(calloc(LIGHTMAP_SIZE, sizeof(int)));
    byte *pixels = static_cast<byte *>(calloc(LIGHTMAP_SIZE * LIGHTMAP_STRIDE, 1));
    if (!block || !allocated || !pixels) {
        // free accepts null, so this one path serves whichever allocation failed, with the list
        // and the count still untouched.
        free(block);
        free(allocated);
        free(pixels);
        return nullptr;
    }
    block->allocated = allocated;
    block->pixels = pixels;
    // The number follows the count, so blocks should be destroyed newest first or all together:
    // with three alive, destroying the first would give the next one base + 2, which the third
    // still uses.
    block->texture = r_lightmap_texture_base + lightmap_block_count;
    markClean(block);
    block->next = lightmap_blocks;
    lightmap_blocks = block;
    lightmap_block_count++;
    return block;
}

// The block is not unlinked from any list here, so the caller has to read block->next beforehand
// and drop whatever still points to it.
void R_Lightmap_destroy(lightmap_block_t *block) {
    if (oglwIsCreated()) {
        // GL unbinds a deleted texture behind the wrapper's back; with the
        // number still recorded as bound, the next level's block of the
        // same number would be uploaded into whatever GL has bound instead.
        oglwBindTextureForced(0, 0);
        oglwBindTextureForced(1, 0);
        GLuint name = GLuint(block->texture);
        glDeleteTextures(1, &name);
    }
    free(block->allocated);
    free(block->pixels);
    free(block);
    lightmap_block_count--;
}

// Samples lie 16 units apart with one on both edges, hence the + 1: an extent of 32 has samples at
// 0, 16 and 32, a width of 3.
int R_Lightmap_width(const bsp_surface_t *s) { return (s->extents[0] >> 4) + 1; }
int R_Lightmap_height(const bsp_surface_t *s) { return (s->extents[1] >> 4) + 1; }

// ---------------------------------------------------------------- building

// Room for any lightmap a block can hold (the packer places at most 127 x
// 127 texels), far more than the 33 x 33 of a lit face at its extent limit,
// so faces the map marks special (unlimited extents) cannot overrun it.
static int light_accumulator[LIGHTMAP_SIZE * LIGHTMAP_SIZE];

// Drops the light's origin onto the surface's plane, expresses that point in texture units from
// the lightmap's corner, and brightens each texel by its distance from it.
static void addDynamicLight(const bsp_surface_t *s, const dynamic_light_t *light, int smax, int tmax) {
    const bsp_plane_t *plane = s->plane;
    float d = DotProduct(light->origin, plane->normal) - plane->dist;
    // With radius 300, a plane 100 away and min_light 32, rad is 200 and minlight 168. A texel 100
    // from the impact point then gains 100 * 256 = 25600, which the final shift by 7 turns into
    // 200.
    float rad = light->radius - fabsf(d);
    if (rad < light->min_light) return;
    float minlight = rad - light->min_light;
    vec3_t impact;
    for (int k = 0; k < 3; k++) impact[k] = light->origin[k] - plane->normal[k] * d;
    const bsp_texinfo_t *tex = s->texinfo;
    float local_s = DotProduct(impact, tex->vecs[0]) + tex->vecs[0][3] - s->texturemins[0];
    float local_t = DotProduct(impact, tex->vecs[1]) + tex->vecs[1][3] - s->texturemins[1];
    int *texel = light_accumulator;
    for (int t = 0; t < tmax; t++) {
        float td = local_t - float(t * 16);
        for (int s_ = 0; s_ < smax; s_++, texel++) {
            float sd = local_s - float(s_ * 16);
            float distance = sqrtf(sd * sd + td * td);
            if (distance < minlight) *texel += K_SaturateInt((rad - distance) * 256);
        }
    }
}

// The samples hold one map of size bytes per style, in the order of styles, where 255 ends the
// list. A surface without samples adds nothing and stays black unless a dynamic light reaches it.
static void addStyles(bsp_surface_t *s, int size) {
    const byte *samples = s->samples;
    if (!samples) return;
    for (int map = 0; map < BSP_MAX_LIGHTSTYLES && s->styles[map] != 255; map++) {
        int scale = r_lightstylevalue[s->styles[map]];
        // isStale compares this with the current style value, so it has to be the scale used in
        // the sum below.
        s->cached_light[map] = scale;
        for (int i = 0; i < size; i++) light_accumulator[i] += samples[i] * scale;
        samples += size;
    }
}

// dest is the surface's first texel in a buffer whose rows are LIGHTMAP_STRIDE bytes apart.
void R_Lightmap_buildSurface(bsp_surface_t *s, byte *dest) {
    int smax = R_Lightmap_width(s), tmax = R_Lightmap_height(s);
    int size = smax * tmax;
    if (smax > LIGHTMAP_SIZE || tmax > LIGHTMAP_SIZE) return;  // never placed in a block
    // Remembering that a light was considered makes isStale ask for one more rebuild after the
    // light has gone, which wipes its glow.
    s->cached_dlight = s->dlight_frame == r_framecount;

    const model_t *world = cl.world_model;
    if (r_lightmap_disabled.value == 0 && world && world->lightdata) {
        memset(light_accumulator, 0, size_t(size) * sizeof(int));
        addStyles(s, size);
        if (s->cached_dlight)
            for (int i = 0; i < MAX_DLIGHTS; i++)
                if (s->dlight_bits & (1 << i)) addDynamicLight(s, &cl_dynamic_lights[i], smax, tmax);
    } else {
        // Full white: 0xFF00 >> 7 is 510, which is clamped to 255 below.
        for (int i = 0; i < size; i++) light_accumulator[i] = 0xFF00;
    }

    // Shifting by 7 where normal brightness is 256 doubles the samples: 100 * 256 >> 7 gives 200,
    // and samples from 128 up saturate at normal brightness.
    const int *texel = light_accumulator;
    for (int t = 0; t < tmax; t++, dest += LIGHTMAP_STRIDE) {
        byte *out = dest;
        for (int i = 0; i < smax; i++, texel++, out += 4) {
            // Styles from the server may be below "a", so a sum can be negative.
            int v = *texel >> 7;
            byte grey = byte(v < 0 ? 0 : v > 255 ? 255 : v);
            out[0] = out[1] = out[2] = grey;
            out[3] = 255;
        }
    }
}

static bool isStale(const bsp_surface_t *s) {
    for (int map = 0; map < BSP_MAX_LIGHTSTYLES && s->styles[map] != 255; map++)
        if (s->cached_light[map] != r_lightstylevalue[s->styles[map]]) return true;
    // A surface reached by a light this frame counts as stale even if the light stood still, as
    // its position is not compared.
    return s->cached_dlight || s->dlight_frame == r_framecount;
}

// Grows the dirty rectangle to the bounding box of old and new. Old columns 10 to 14 and new
// columns 20 to 23 give x0 = 10 and x1 = 24, a width of 14 that includes the untouched columns
// between.
static void growDirty(lightmap_block_t *b, int x, int y, int w, int h) {
    if (b->dirty_width == 0 || b->dirty_height == 0) {
        b->dirty_x = uint8_t(x);
        b->dirty_y = uint8_t(y);
        b->dirty_width = uint8_t(w);
        b->dirty_height = uint8_t(h);
        return;
    }
    int x0 = b->dirty_x < x ? b->dirty_x : x, y0 = b->dirty_y < y ? b->dirty_y : y;
    int x1 = b->dirty_x + b->dirty_width, y1 = b->dirty_y + b->dirty_height;
    if (x + w > x1) x1 = x + w;
    if (y + h > y1) y1 = y + h;
    b->dirty_x = uint8_t(x0);
    b->dirty_y = uint8_t(y0);
    b->dirty_width = uint8_t(x1 - x0);
    b->dirty_height = uint8_t(y1 - y0);
}

void R_Lightmap_updateSurface(bsp_surface_t *s) {
    lightmap_block_t *block = s->lightmap_block;
    if (!block || !isStale(s)) return;
    // The list is tested by its own flag, so switching the delayed upload
    // on and off can never link a block twice.
    if (r_lightmap_upload_delayed.value != 0 && !block->delayed) {
        block->delayed_next = lightmap_delayed_list;
        lightmap_delayed_list = block;
        block->delayed = 1;
    }
    // The flag stays set until R_Lightmap_beginUpload takes it, so several surfaces rebuilt in one
    // block can share an upload.
    block->modified = 1;
    growDirty(block, s->light_s, s->light_t, R_Lightmap_width(s), R_Lightmap_height(s));
    // With light_s 10 and light_t 3 the surface starts at byte 3 * 512 + 10 * 4 = 1576.
    R_Lightmap_buildSurface(s, block->pixels + s->light_t * LIGHTMAP_STRIDE + s->light_s * 4);
}

void R_Lightmap_chainSurface(bsp_surface_t *s) {
    lightmap_block_t *block = s->lightmap_block;
    // Linking a surface a second time would corrupt the chain, so the flag turns repeats away.
    if (s->in_lightmapchain || !block) return;
    // An empty chain means the block is not on the pass list yet, so this test has to precede the
    // store to surfaces.
    if (!block->surfaces) {
        block->pass_next = lightmap_pass_list;
        lightmap_pass_list = block;
    }
    s->lightmapchain = block->surfaces;
    block->surfaces = s;
    s->in_lightmapchain = 1;
}

// ------------------------------------------------------------------ upload

int R_Lightmap_beginUpload(int unit, lightmap_block_t *block, int full) {
    // modified is left set here, so the pixels are still due once GL exists.
    if (!oglwIsCreated()) return LIGHTMAP_UPLOAD_NONE;
    int kind;
    if (block->modified) {
        block->modified = 0;
        kind = r_lightmap_upload_full.value != 0 || full ? LIGHTMAP_UPLOAD_FULL : LIGHTMAP_UPLOAD_DIRTY;
    } else if (full) {
        kind = LIGHTMAP_UPLOAD_FULL;
    } else {
        return LIGHTMAP_UPLOAD_NONE;
    }
    // The upload calls act on whatever is bound to the active unit, so both must be current in GL
    // before the pixels are sent.
    oglwSetCurrentTextureUnitForced(unit);
    oglwBindTextureForced(unit, uint32_t(block->texture));
    return kind;
}

void R_Lightmap_sendPixels(const lightmap_block_t *block, int kind) {
    if (kind == LIGHTMAP_UPLOAD_FULL) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, LIGHTMAP_SIZE, LIGHTMAP_SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     block->pixels);
    } else if (block->dirty_height > 0) {
        // OpenGL ES 2.0 has no unpack row length, so whole rows are sent and dirty_x and
        // dirty_width play no part. A dirty_y of 20 and height of 5 send 2560 bytes from byte
        // 10240. The texture needs an earlier full upload, as this call does not create storage.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, block->dirty_y, LIGHTMAP_SIZE, block->dirty_height, GL_RGBA,
                        GL_UNSIGNED_BYTE, block->pixels + block->dirty_y * LIGHTMAP_STRIDE);
    }
}

void R_Lightmap_endUpload(lightmap_block_t *block) {
    markClean(block);
    R_Texture_setFilters(r_lightmap_mipmap.value != 0);
    oglwSetCurrentTextureUnit(0);
}

// Each block is unlinked before its upload so that it can be listed again. One already sent by
// R_Lightmap_bind has modified at 0, and nothing is sent twice.
void R_Lightmap_uploadDelayed() {
    lightmap_block_t *block = lightmap_delayed_list;
    lightmap_delayed_list = nullptr;
    while (block) {
        lightmap_block_t *next = block->delayed_next;
        block->delayed_next = nullptr;
        block->delayed = 0;
        R_Lightmap_upload(0, block, 0);
        block = next;
    }
}

void R_Lightmap_bind(int unit, lightmap_block_t *block) {
    if (!block) {
        oglwBindTexture(unit, 0);
        return;
    }
    oglwBindTexture(unit, uint32_t(block->texture));
    // With delayed upload on, a modified block keeps showing its old texels until
    // R_Lightmap_uploadDelayed runs.
    if (r_lightmap_upload_delayed.value == 0) R_Lightmap_upload(unit, block, 0);
}

// ---------------------------------------------------------- lightmap pass

void R_Lightmap_drawChains() {
    bool only = r_lightmap_only.value != 0;
    if (!only) {
        // The frame so far is multiplied by the lightmaps.
        oglwEnableBlending(1);
        oglwSetBlendingFunction(GL_ZERO, GL_SRC_COLOR);
    }
    oglwEnableDepthWrite(0);
    for (lightmap_block_t *block = lightmap_pass_list; block;) {
        bsp_surface_t *s = block->surfaces;
        // Emptying the chain lets R_Lightmap_chainSurface put the block on the pass list again.
        block->surfaces = nullptr;
        if (s) {
            R_Lightmap_bind(0, block);
            oglwBegin(GL_TRIANGLES);
            while (s) {
                if (s->flags & SURF_UNDERLIQUID) R_Surface_emitWarpedLightmapPolys(s->polys);
                else R_Surface_emitLightmapPolys(s->polys);
                // The link is read before it is cleared, or the walk would end after one surface.
                bsp_surface_t *next = s->lightmapchain;
                s->in_lightmapchain = 0;
                s->lightmapchain = nullptr;
                s = next;
            }
            oglwEnd();
        }
        lightmap_block_t *next = block->pass_next;
        block->pass_next = nullptr;
        block = next;
    }
    lightmap_pass_list = nullptr;
    if (!only) {
        oglwEnableBlending(0);
        oglwSetBlendingFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Depth writes end switched on whatever they were on entry.
    oglwEnableDepthWrite(1);
}

// ---------------------------------------------------------- dynamic lights

void R_Light_pushDynamicLights(model_t *model, bsp_node_t *node) {
    if (!node) return;
    for (int i = 0; i < MAX_DLIGHTS; i++) {
        const dynamic_light_t *light = &cl_dynamic_lights[i];
        if (light->expire_time < cl.client_time || light->radius == 0) continue;
        // Bit i stands for cl_dynamic_lights[i], which is how R_Lightmap_buildSurface finds the
        // light again.
        R_Light_markSurfaces(model, light, 1 << i, r_framecount, node);
    }
}

static void markNodeSurfaces(model_t *model, const dynamic_light_t *light, int bit, int frame, const bsp_node_t *node) {
    bool backface = r_lightmap_backface_lighting.value != 0;
    bsp_surface_t *s = model->surfaces + node->firstsurface;
    for (int i = 0; i < node->numsurfaces; i++, s++) {
        if (!backface) {
            // A SURF_BACKSIDE surface faces against its plane's normal, so a light in front of the
            // plane skips it and a light behind skips the others.
            bool front = DotProduct(light->origin, s->plane->normal) - s->plane->dist >= 0;
            if (front == ((s->flags & SURF_BACKSIDE) != 0)) continue;
        }
        // The first light to reach a surface in a frame replaces the old bits, so they need no
        // separate clearing; later lights add theirs.
        if (s->dlight_frame == frame) {
            s->dlight_bits |= bit;
        } else {
            s->dlight_frame = frame;
            s->dlight_bits = bit;
        }
    }
}

// Descends until a leaf, marked by negative contents. With radius 200, a light 250 in front of the
// plane follows the front child alone, while one 50 away marks the node's surfaces and visits both
// sides.
void R_Light_markSurfaces(model_t *model, const dynamic_light_t *light, int bit, int frame, bsp_node_t *node) {
    while (node->contents >= 0) {
        const bsp_plane_t *plane = node->plane;
        float d = DotProduct(light->origin, plane->normal) - plane->dist;
        if (d > light->radius) {
            node = node->children[0];
            continue;
        }
        if (d < -light->radius) {
            node = node->children[1];
            continue;
        }
        markNodeSurfaces(model, light, bit, frame, node);
        R_Light_markSurfaces(model, light, bit, frame, node->children[0]);
        node = node->children[1];
    }
}

// ---------------------------------------------------------------- sampling

// The light of the first lit surface of the node under point mid, 0 for one
// without samples, -1 when none lies there.
static int sampleNodeSurfaces(const model_t *model, const bsp_node_t *node, const vec3_t mid) {
    const bsp_surface_t *s = model->surfaces + node->firstsurface;
    for (int i = 0; i < node->numsurfaces; i++, s++) {
        if (s->flags & SURF_NO_LIGHTMAP) continue;
        const bsp_texinfo_t *tex = s->texinfo;
        int ds = K_SaturateInt(DotProduct(mid, tex->vecs[0]) + tex->vecs[0][3]) - s->texturemins[0];
        int dt = K_SaturateInt(DotProduct(mid, tex->vecs[1]) + tex->vecs[1][3]) - s->texturemins[1];
        if (ds < 0 || dt < 0 || ds > s->extents[0] || dt > s->extents[1]) continue;
        if (!s->samples) return 0;
        int smax = R_Lightmap_width(s), size = smax * R_Lightmap_height(s);
        // Takes the sample at or below the point, without interpolation: ds 40 and dt 20 on a map
        // 5 samples wide give row 1, column 2, so index 7.
        const byte *sample = s->samples + (dt >> 4) * smax + (ds >> 4);
        int r = 0;
        for (int map = 0; map < BSP_MAX_LIGHTSTYLES && s->styles[map] != 255; map++, sample += size)
            r += *sample * r_lightstylevalue[s->styles[map]];
        // The shift removes the 256 of normal brightness, so a sample of 100 returns 100, not the
        // 200 written to the texture.
        return r >> 8;
    }
    return -1;
}

// Tries the near child, then this node's surfaces, then the far child, so the hit nearest to start
// wins. hit is also overwritten at planes that yield nothing, so it has meaning only when the
// result is not -1.
int R_Light_sampleRecursive(vec3_t hit, bsp_node_t *node, const vec3_t start, const vec3_t end, model_t *model) {
    for (;;) {
        if (node->contents < 0) return -1;
        const bsp_plane_t *plane = node->plane;
        float front = DotProduct(start, plane->normal) - plane->dist;
        float back = DotProduct(end, plane->normal) - plane->dist;
        int side = front < 0;
        if ((back < 0) == (front < 0)) {
            node = node->children[side];
            continue;
        }
        vec3_t mid;
        // The ends lie on different sides, so the divisor cannot be 0. Distances of 30 and -10
        // give 30 / 40, or 0.75 of the way.
        float frac = front / (front - back);
        for (int k = 0; k < 3; k++) mid[k] = start[k] + (end[k] - start[k]) * frac;
        int r = R_Light_sampleRecursive(hit, node->children[side], start, mid, model);
        if (r >= 0) return r;
        VectorCopy(mid, hit);
        r = sampleNodeSurfaces(model, node, mid);
        if (r >= 0) return r;
        return R_Light_sampleRecursive(hit, node->children[!side], mid, end, model);
    }
}
