// The texture table: creation by name, power-of-two resampling and palette
// expansion, the filter command, and the placeholder checkerboard.
#include "renderer/texture.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/console.h"
#include "core/sys.h"
#include "core/zone.h"
#include "models/model.h"
#include "platform/oglw.h"
#include "platform/video.h"

texture_cache_entry_t r_textures[MAX_TEXTURES];
int r_texture_count;
int r_skin_texture_base;
int r_lightmap_texture_base;
int r_texture_filter_min = GL_LINEAR_MIPMAP_LINEAR;
int r_texture_filter_mag = GL_LINEAR;

cvar_t r_texture_maxsize{"r_texture_maxsize", "1024", 1};
cvar_t r_texture_downsampling{"r_texture_downsampling", "0", 1};

struct texture_filter_mode_t {
    const char *name;
    int minimize, maximize;
};

static const texture_filter_mode_t filter_modes[] = {
    {"GL_NEAREST", GL_NEAREST, GL_NEAREST},
    {"GL_LINEAR", GL_LINEAR, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
};

// ------------------------------------------------------------------ creation

static int findByName(const char *name, int width, int height) {
    for (int i = 0; i < r_texture_count; i++) {
        const texture_cache_entry_t *t = &r_textures[i];
        if (!t->name[0] || strcmp(t->name, name) != 0) continue;
        if (t->width != width || t->height != height) Sys_Error("R_Texture_create: cache mismatch");
        return i;
    }
    return -1;
}

int R_Texture_create(const char *name, int width, int height, const void *pixels, byte mipmap, byte alpha,
                     byte, byte palettized) {
    if (!oglwIsCreated()) return 0;
    // A name the slot cannot hold whole is kept out of the lookup, so two long
    // names with a common beginning never share a texture.
    if (!name || strlen(name) >= TEXTURE_NAME_SIZE) name = "";
    if (name[0]) {
        int found = findByName(name, width, height);
        if (found >= 0) return found;
    }
    if (r_texture_count >= MAX_TEXTURES) Sys_Error("R_Texture_create: too many textures");

    int number = r_texture_count;
    oglwSetCurrentTextureUnitForced(0);
    oglwBindTextureForced(0, uint32_t(number));
    if (R_Texture_load(pixels, width, height, mipmap, alpha, int(r_texture_downsampling.value),
                       palettized ? d_8to24table : nullptr))
        return -1;

    texture_cache_entry_t *t = &r_textures[number];
    t->number = number;
    t->width = int16_t(width);
    t->height = int16_t(height);
    t->mipmapped = mipmap ? 1 : 0;
    strcpy(t->name, name);
    r_texture_count++;
    return number;
}

// ------------------------------------------------------------------- upload

static int64_t powerOfTwoAbove(int64_t n) {
    int64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Sizes come from model and picture files, so they are worked out in 64 bits
// and an image too large to convert simply finds no buffer.
static void finalSize(int width, int height, int downsample, int64_t *w, int64_t *h) {
    *w = powerOfTwoAbove(width);
    *h = powerOfTwoAbove(height);
    if (downsample > 0) {
        int shift = downsample > 30 ? 30 : downsample;
        *w = *w >> shift < 1 ? 1 : *w >> shift;
        *h = *h >> shift < 1 ? 1 : *h >> shift;
    }
    int maxsize = int(r_texture_maxsize.value);
    if (maxsize > 0) {
        if (*w > maxsize) *w = maxsize;
        if (*h > maxsize) *h = maxsize;
    }
}

static uint32_t *allocImage(int64_t w, int64_t h) {
    if (w * h > (int64_t(1) << 28)) return nullptr;
    return static_cast<uint32_t *>(malloc(size_t(w * h) * 4));
}

// Nearest-neighbour: each destination column samples the middle of its step.
static void resample(uint32_t *out, int w, int h, const void *pixels, int width, int height,
                     const uint32_t *palette) {
    int64_t step = int64_t(width) * 65536 / w;
    for (int i = 0; i < h; i++) {
        int64_t row = int64_t(i) * height / h;
        uint32_t *dst = out + int64_t(i) * w;
        int64_t s = step / 2;
        if (palette) {
            const byte *src = static_cast<const byte *>(pixels) + row * width;
            for (int j = 0; j < w; j++, s += step) dst[j] = palette[src[s >> 16]];
        } else {
            const uint32_t *src = static_cast<const uint32_t *>(pixels) + row * width;
            for (int j = 0; j < w; j++, s += step) dst[j] = src[s >> 16];
        }
    }
}

int R_Texture_prepareImage(texture_image_t *image, const void *pixels, int width, int height, int downsample,
                           const uint32_t *palette) {
    *image = {};
    if (width < 1 || height < 1) return 1;
    int64_t w, h;
    finalSize(width, height, downsample, &w, &h);
    image->width = int(w);
    image->height = int(h);
    if (!pixels) return 0;
    if (w == width && h == height && !palette) {
        image->data = pixels;
        return 0;
    }
    image->buffer = allocImage(w, h);
    if (!image->buffer) return 1;
    if (w == width && h == height) {
        const byte *src = static_cast<const byte *>(pixels);
        for (int64_t i = 0; i < w * h; i++) image->buffer[i] = palette[src[i]];
    } else {
        resample(image->buffer, int(w), int(h), pixels, width, height, palette);
    }
    image->data = image->buffer;
    return 0;
}

void R_Texture_releaseImage(texture_image_t *image) {
    free(image->buffer);
    image->buffer = nullptr;
}

void R_Texture_setFilters(int mipmapped) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    float(mipmapped ? r_texture_filter_min : r_texture_filter_mag));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, float(r_texture_filter_mag));
}

// ------------------------------------------------------------------ filters

void R_TextureFiltering_f() {
    const int count = int(sizeof filter_modes / sizeof filter_modes[0]);
    if (Cmd_Argc() < 2) {
        for (int i = 0; i < count; i++) {
            if (filter_modes[i].minimize == r_texture_filter_min) {
                Con_Printf("%s\n", filter_modes[i].name);
                return;
            }
        }
        Con_Printf("current filter is unknown\n");
        return;
    }
    int row = 0;
    while (row < count && K_strcasecmp(filter_modes[row].name, Cmd_Argv(1)) != 0) row++;
    if (row == count) {
        Con_Printf("bad filter name\n");
        return;
    }
    r_texture_filter_min = filter_modes[row].minimize;
    r_texture_filter_mag = filter_modes[row].maximize;
    if (!oglwIsCreated()) return;
    oglwSetCurrentTextureUnitForced(0);
    // Only the slots that hold entries: reserved skin and lightmap numbers
    // pick up filters at their own uploads.
    for (int i = 0; i < r_texture_count; i++) {
        if (r_textures[i].number != i) continue;
        oglwBindTextureForced(0, uint32_t(i));
        R_Texture_setFilters(r_textures[i].mipmapped);
    }
}

// -------------------------------------------------------------- placeholder

bsp_texture_t *r_notexture;

// Four mip levels of a checkerboard whose top-left and bottom-right quarters
// are index 255, the others 0, behind one record like a map's textures.
void R_initTextures() {
    const int header = int(sizeof(bsp_texture_t));
    const int pixels = 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2;
    byte *block = static_cast<byte *>(Hunk_AllocName(header + pixels, "notexture"));
    memset(block, 0, size_t(header + pixels));
    r_notexture = reinterpret_cast<bsp_texture_t *>(block);
    r_notexture->width = r_notexture->height = 16;
    int offset = header;
    for (int level = 0; level < BSP_MIPLEVELS; level++) {
        r_notexture->mipoffsets[level] = offset;
        int size = 16 >> level, half = 8 >> level;
        byte *p = block + offset;
        for (int r = 0; r < size; r++)
            for (int c = 0; c < size; c++) p[r * size + c] = (r < half) == (c < half) ? 255 : 0;
        offset += size * size;
    }
}

void R_Texture_uploadPlaceholder() {
    if (r_notexture)
        r_notexture->texture_number = R_Texture_create("", 16, 16, Mod_TextureMip(r_notexture, 0), 1, 0, 0, 1);
}
