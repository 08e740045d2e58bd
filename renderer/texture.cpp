// The texture table: creation by name, power-of-two resampling and palette
// expansion, the filter command, and the placeholder checkerboard.
#include "renderer/texture.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/console.h"
#include "core/host.h"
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
uint32_t r_texture_level;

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

// 64-bit FNV-1a: names and images come from files, and a collision would
// show one image in place of another, so the hash is wide.
static uint64_t hashBytes(uint64_t h, const void *data, size_t size) {
    const byte *p = static_cast<const byte *>(data);
    for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}
constexpr uint64_t HASH_START = 0xcbf29ce484222325ull;

// The lookup key of a name: the name itself when the slot holds it whole.
static void textureKey(const char *name, char key[TEXTURE_NAME_SIZE]) {
    size_t length = name ? strlen(name) : 0;
    if (length < size_t(TEXTURE_NAME_SIZE)) {
        memcpy(key, name ? name : "", length + 1);
        return;
    }
    // 46 characters, '#' and 16 hex digits fill the 63 the slot holds.
    constexpr int kept = TEXTURE_NAME_SIZE - 18;
    snprintf(key, TEXTURE_NAME_SIZE, "%.*s#%016llx", kept, name,
             static_cast<unsigned long long>(hashBytes(HASH_START, name, length)));
}

// The image as the caller hands it: how it is read, then its bytes.
static uint64_t imageChecksum(const void *pixels, int width, int height, byte palettized) {
    byte kind[2] = {byte(pixels != nullptr), byte(palettized != 0)};
    uint64_t h = hashBytes(HASH_START, kind, sizeof kind);
    if (!pixels || width < 1 || height < 1) return h;
    size_t size = size_t(width) * size_t(height) * (palettized ? 1 : 4);
    return hashBytes(h, pixels, size);
}

static int findByName(const char *key) {
    for (int i = 0; i < r_texture_count; i++)
        if (r_textures[i].name[0] && strcmp(r_textures[i].name, key) == 0) return i;
    return -1;
}

// The pixels are read only once the size matches, so the checksum never
// runs over an image larger than the slot's. A size the 16-bit fields
// cannot keep never compares equal: such an image is uploaded again rather
// than mistaken for another.
static bool holdsImage(const texture_cache_entry_t *t, int width, int height, const void *pixels, byte mipmap,
                       byte palettized) {
    return t->width == width && t->height == height && t->mipmapped == (mipmap ? 1 : 0) &&
           t->checksum == imageChecksum(pixels, width, height, palettized);
}

// Drops every level of the slot's old image, so a smaller or unmipmapped
// replacement leaves nothing of it behind to sample. Unit 0 is current.
static void dropContents(int number) {
    // GL unbinds a deleted texture behind the wrapper's back; unbinding
    // through the wrapper first keeps its record true.
    oglwBindTextureForced(0, 0);
    oglwBindTextureForced(1, 0);
    if (number != 0) {
        GLuint name = GLuint(number);
        glDeleteTextures(1, &name);
        return;
    }
    // GL never deletes its default texture, now bound on unit 0; emptying
    // every level above the first leaves as little of the old image.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    for (int level = 1; level < 31 && (1 << level) <= largest; level++)
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

static void clearEntry(texture_cache_entry_t *t, int number) {
    *t = {};
    t->number = number;
}

static int createTexture(const char *name, int width, int height, const void *pixels, byte mipmap, byte alpha,
                         byte palettized, bool refill) {
    if (!oglwIsCreated()) return 0;
    char key[TEXTURE_NAME_SIZE];
    textureKey(name, key);

    int number = key[0] ? findByName(key) : -1;
    texture_cache_entry_t *t = nullptr;
    if (number >= 0) {
        t = &r_textures[number];
        // Surfaces of this level may already draw with the name's first
        // image, so within the level any other image under the name draws
        // with it too, unless the owner refills its own texture.
        bool levelsFirst = !refill && t->level == r_texture_level;
        if (levelsFirst || holdsImage(t, width, height, pixels, mipmap, palettized)) {
            t->level = r_texture_level;
            return number;
        }
        oglwSetCurrentTextureUnitForced(0);
        dropContents(number);
        // Until the new image is in, the slot is no one's: a failed upload
        // leaves it unnamed rather than claiming the old image.
        clearEntry(t, number);
    } else {
        if (r_texture_count >= MAX_TEXTURES) {
            // Numbers are never given back, so a long session of levels and
            // mods can use them all: that ends the game that asked for one
            // more, and the error gives up a model being loaded for it whole.
            Host_Error("R_Texture_create: too many textures");
        }
        number = r_texture_count;
        t = &r_textures[number];
        oglwSetCurrentTextureUnitForced(0);
    }

    oglwBindTextureForced(0, uint32_t(number));
    if (R_Texture_load(pixels, width, height, mipmap, alpha, int(r_texture_downsampling.value),
                       palettized ? d_8to24table : nullptr))
        return -1;

    t->number = number;
    t->width = int16_t(width);
    t->height = int16_t(height);
    t->mipmapped = mipmap ? 1 : 0;
    t->checksum = imageChecksum(pixels, width, height, palettized);
    t->level = r_texture_level;
    strcpy(t->name, key);
    if (number == r_texture_count) r_texture_count++;
    return number;
}

int R_Texture_create(const char *name, int width, int height, const void *pixels, byte mipmap, byte alpha,
                     byte, byte palettized) {
    return createTexture(name, width, height, pixels, mipmap, alpha, palettized, false);
}

int R_Texture_refill(const char *name, int width, int height, const void *pixels, byte mipmap, byte alpha,
                     byte palettized) {
    return createTexture(name, width, height, pixels, mipmap, alpha, palettized, true);
}

void R_Texture_newLevel() { r_texture_level++; }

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
