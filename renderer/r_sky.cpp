// The two-layer scrolling sky: the layers split from a sky texture and the
// sky polygons drawn with both.
#include <GLES2/gl2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/host.h"
#include "models/model.h"
#include "platform/oglw.h"
#include "platform/video.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"

int r_sky_solid_texture = -1;
int r_sky_alpha_texture = -1;

float R_Sky_scroll(float speed) {
    double s = realtime * speed;
    int64_t whole = int64_t(s) & ~int64_t(127);
    return float(s - double(whole));
}

void R_Sky_emitPolys(const surface_poly_t *polys, float scroll) {
    R_countPolys(polys, r_stats.sky);
    for (const surface_poly_t *p = polys; p; p = p->next) {
        oglw_vertex_t *v = oglwAllocateTriangleFan(p->numverts);
        if (!v) continue;
        for (int i = 0; i < p->numverts; i++, v++) {
            const float *in = p->verts[i];
            // The sky is a flattened dome: height counts three times.
            vec3_t d = {in[0] - r_viewOrigin[0], in[1] - r_viewOrigin[1], 3 * (in[2] - r_viewOrigin[2])};
            float length = Length(d);
            float k = length > 0 ? 378 / length : 0;
            *v = {{in[0], in[1], in[2], 1},
                  {1, 1, 1, 1},
                  {{(d[0] * k + scroll) / 128, (d[1] * k + scroll) / 128, 0, 1}, {}}};
        }
    }
}

static uint32_t layerTexture(int number) { return uint32_t(number < 0 ? 0 : number); }

void R_Sky_drawChain(bsp_surface_t *chain) {
    oglwBindTexture(0, layerTexture(r_sky_solid_texture));
    oglwBegin(GL_TRIANGLES);
    float scroll = R_Sky_scroll(8);
    for (bsp_surface_t *s = chain; s; s = s->texturechain) R_Sky_emitPolys(s->polys, scroll);
    oglwEnd();

    oglwEnableBlending(1);
    oglwBindTexture(0, layerTexture(r_sky_alpha_texture));
    oglwBegin(GL_TRIANGLES);
    scroll = R_Sky_scroll(16);
    for (bsp_surface_t *s = chain; s;) {
        R_Sky_emitPolys(s->polys, scroll);
        bsp_surface_t *next = s->texturechain;
        s->texturechain = nullptr;
        s->in_texturechain = 0;
        s = next;
    }
    oglwEnd();
    oglwEnableBlending(0);
}

// ---------------------------------------------------------------- layers

// The layer keeps its number from sky to sky: the name finds the slot,
// which takes the new sky's image and size even within one level, so the
// table's entry always describes what the slot holds and the same sky
// again uploads nothing.
static void loadLayer(int *number, const char *name, const uint32_t *pixels, int width, int height, byte alpha) {
    *number = R_Texture_refill(name, width, height, pixels, 1, alpha, 0);
}

void R_Sky_loadTextures(bsp_texture_t *texture) {
    int w = texture->width, h = texture->height;
    if (w < 2 || h < 1) return;
    int half = w / 2;
    uint32_t *layer = static_cast<uint32_t *>(malloc(size_t(half) * size_t(h) * sizeof(uint32_t)));
    if (!layer) return;
    const byte *src = Mod_TextureMip(texture, 0);

    // The solid layer is the right half; its average colour fills the holes
    // of the alpha layer, so the layers blend without dark fringes.
    uint64_t sum[3] = {0, 0, 0};
    for (int i = 0; i < h; i++)
        for (int j = 0; j < half; j++) {
            uint32_t colour = d_8to24table[src[i * w + half + j]];
            layer[i * half + j] = colour;
            const byte *rgba = reinterpret_cast<const byte *>(&colour);
            for (int k = 0; k < 3; k++) sum[k] += rgba[k];
        }
    uint32_t average = 0;
    byte *avg = reinterpret_cast<byte *>(&average);
    for (int k = 0; k < 3; k++) avg[k] = byte(sum[k] / (uint64_t(half) * uint64_t(h)));
    oglwSetCurrentTextureUnitForced(0);
    loadLayer(&r_sky_solid_texture, "/sky-solid", layer, half, h, 0);

    for (int i = 0; i < h; i++)
        for (int j = 0; j < half; j++) {
            byte index = src[i * w + j];
            layer[i * half + j] = index == 0 ? average : d_8to24table[index];
        }
    loadLayer(&r_sky_alpha_texture, "/sky-alpha", layer, half, h, 1);
    free(layer);

    // A sky texture drawn by the plain chain path (not the level's chosen
    // sky) shows the solid layer rather than whatever texture 0 is.
    texture->texture_number = r_sky_solid_texture < 0 ? 0 : r_sky_solid_texture;
}
