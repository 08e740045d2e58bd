// The renderer's texture table: every GL texture of the engine, numbered by
// its slot, which is also its GL texture name.
#pragma once

#include "core/common.h"
#include "core/cvar.h"

struct bsp_texture_t;

constexpr int MAX_TEXTURES = 1024;
constexpr int TEXTURE_NAME_SIZE = 64;  // 63 characters and the terminator
// The table keeps sizes in 16 bits; loaders refuse larger images.
constexpr int TEXTURE_SIZE_LIMIT = 32767;
constexpr int SKIN_TEXTURE_COUNT = 16;     // one per player slot
constexpr int LIGHTMAP_TEXTURE_COUNT = 64;  // one per lightmap block

struct texture_cache_entry_t {
    int32_t number;   // equals the slot index
    int16_t width;    // as asked for at creation, before power-of-two rounding
    int16_t height;
    int32_t mipmapped;
    char name[TEXTURE_NAME_SIZE];  // the lookup key; empty: never found by name
    // What the slot holds now, so a name asked for again with other pixels
    // (another level's texture of the same name) takes the new image.
    uint64_t checksum;
    // The level that last asked for the slot's image (r_texture_level
    // then): within that level the slot keeps it, whatever else comes.
    uint32_t level;
};

extern texture_cache_entry_t r_textures[MAX_TEXTURES];
extern int r_texture_count;          // numbers handed out; the next texture gets this one
extern int r_skin_texture_base;      // 16 numbers reserved by R_Init
extern int r_lightmap_texture_base;  // 64 numbers reserved by the first new map; 0 until then
extern int r_texture_filter_min;     // GL enum values
extern int r_texture_filter_mag;
// Counts the levels released by Host_ClearMemory; stamps the entries.
extern uint32_t r_texture_level;

// The checkerboard record that texture projections without a texture use.
extern bsp_texture_t *r_notexture;

// Registered by R_Init; read at every upload.
extern cvar_t r_texture_maxsize;
extern cvar_t r_texture_downsampling;

// Builds the placeholder record; runs before video exists, also when dedicated.
void R_initTextures();
// Uploads the placeholder's top level once GL exists (R_Init).
void R_Texture_uploadPlaceholder();

// The texture number, or -1 when the upload ran out of memory. Pixels are
// palette indices when palettized is set, else RGBA words; null allocates
// storage only. Without video nothing is uploaded and the number is 0.
// A name already in the table keeps its number. Within one level the first
// image asked for under a name stays, and another model's image of that
// name draws with it; a later level's other image (size, mipmap flag or
// pixels) replaces it, and the same image again is not uploaded.
// A name longer than the 63 characters a slot holds is kept as its beginning
// and a hash of all of it, so long names that begin alike never meet and
// the same long name finds its slot again.
int R_Texture_create(const char *name, int width, int height, const void *pixels, byte mipmap, byte alpha,
                     byte spare, byte palettized);
// R_Texture_create for a texture its owner refills: the name's slot takes
// this image even when the level has already given it another (the sky's
// layers hold whichever sky was loaded last).
int R_Texture_refill(const char *name, int width, int height, const void *pixels, byte mipmap, byte alpha,
                     byte palettized);
// The level's memory is released: the next image asked for under each name
// is the first of a new level. Called by Host_ClearMemory.
void R_Texture_newLevel();

// Uploads level 0 of the texture bound on the current unit: 0 on success, 1
// when no conversion buffer was available. palette is 256 RGBA words, or null
// when the pixels already are RGBA words. Each program has its own, because
// mipmaps are generated differently.
int R_Texture_load(const void *pixels, int width, int height, byte mipmap, byte alpha, int downsample,
                   const uint32_t *palette);

// The level-0 image R_Texture_load sends, shared by both programs' versions.
struct texture_image_t {
    int width, height;     // final power-of-two size
    const void *data;      // what glTexImage2D gets: null, the caller's words or buffer
    uint32_t *buffer;      // heap conversion buffer to free afterwards, or null
};
// Fills image; 1 when a needed buffer could not be allocated.
int R_Texture_prepareImage(texture_image_t *image, const void *pixels, int width, int height, int downsample,
                           const uint32_t *palette);
void R_Texture_releaseImage(texture_image_t *image);
// Minification and magnification filters for a texture of this kind.
void R_Texture_setFilters(int mipmapped);

void R_TextureFiltering_f();
