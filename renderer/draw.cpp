// 2-D drawing: the console character set, the console background with its
// version text, WAD pictures (small ones packed into two atlases), cached
// picture files, the recoloured player picture and flat fills.
#include "renderer/draw.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/filesys.h"
#include "core/host.h"
#include "core/sys.h"
#include "core/wad.h"
#include "core/zone.h"
#include "platform/oglw.h"
#include "platform/video.h"
#include "renderer/texture.h"
#include "ui/sbar.h"

constexpr int SCRAP_ATLASES = 2;
constexpr int SCRAP_SIZE = 256;
constexpr int SCRAP_MAX_PIC = 64;  // pictures at least this wide or high get their own texture
constexpr int PIC_HEADER = 8;      // int32 width, int32 height
constexpr int MENUPLYR_BYTES = 4096;

struct cached_pic_t {
    char path[512];
    pic_t pic;
};

// What Draw_Init builds; everything lives for the whole run.
static struct {
    byte scrap_texels[SCRAP_ATLASES][SCRAP_SIZE * SCRAP_SIZE];
    int scrap_allocated[SCRAP_ATLASES][SCRAP_SIZE];  // first free row of each column
    int scrap_dirty;
    int scrap_textures[SCRAP_ATLASES];

    // One record per WAD lump, filled the first time the lump is asked for,
    // so a picture is placed once however often it is requested.
    pic_t *wad_pics;
    byte *wad_pic_loaded;
    int wad_pic_count;

    int char_texture;
    pic_t conback;
    int translate_texture;
    byte menuplyr_pixels[MENUPLYR_BYTES];
    int menuplyr_size;  // bytes of menuplyr_pixels that hold the picture
    int char_batch_depth;
} draw;

static cached_pic_t menu_cachepics[MAX_CACHED_PICS];
static int menu_numcachepics;

pic_t *draw_disc;
pic_t *draw_backtile;

static const float white[4] = {1, 1, 1, 1};

// ----------------------------------------------------------------- quads

static void emitQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                     const float colour[4]) {
    oglw_vertex_t *v = oglwAllocateQuad(4);
    if (!v) return;
    const float corners[4][4] = {{x0, y0, s0, t0}, {x1, y0, s1, t0}, {x1, y1, s1, t1}, {x0, y1, s0, t1}};
    for (int i = 0; i < 4; i++) {
        v[i] = {{corners[i][0], corners[i][1], 0, 1},
                {colour[0], colour[1], colour[2], colour[3]},
                {{corners[i][2], corners[i][3], 0, 1}, {0, 0, 0, 1}}};
    }
}

static void drawQuad(int texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                     const float colour[4]) {
    oglwBindTexture(0, uint32_t(texture));
    oglwBegin(GL_QUADS);
    emitQuad(x0, y0, x1, y1, s0, t0, s1, t1, colour);
    oglwEnd();
}

static void drawUntextured(float x0, float y0, float x1, float y1, const float colour[4]) {
    oglwEnableTexturing(0, 0);
    oglwBegin(GL_QUADS);
    emitQuad(x0, y0, x1, y1, 0, 0, 0, 0, colour);
    oglwEnd();
    oglwEnableTexturing(0, 1);
}

// ----------------------------------------------------------------- scrap

// The lowest place that fits, the leftmost among equally low ones.
static int Scrap_allocBlock(int w, int h, int *x, int *y) {
    for (int atlas = 0; atlas < SCRAP_ATLASES; atlas++) {
        const int *allocated = draw.scrap_allocated[atlas];
        int best = SCRAP_SIZE, bestx = 0;
        for (int i = 0; i < SCRAP_SIZE - w; i++) {
            int highest = 0, j = 0;
            for (; j < w; j++) {
                if (allocated[i + j] >= best) break;
                if (allocated[i + j] > highest) highest = allocated[i + j];
            }
            if (j == w) {
                bestx = i;
                best = highest;
            }
        }
        if (best + h > SCRAP_SIZE) continue;
        for (int j = 0; j < w; j++) draw.scrap_allocated[atlas][bestx + j] = best + h;
        *x = bestx;
        *y = best;
        return atlas;
    }
    Sys_Error("Scrap_allocBlock: full");
}

static void Scrap_uploadAtlases() {
    oglwSetCurrentTextureUnitForced(0);
    for (int atlas = 0; atlas < SCRAP_ATLASES; atlas++) {
        oglwBindTextureForced(0, uint32_t(draw.scrap_textures[atlas]));
        R_Texture_load(draw.scrap_texels[atlas], SCRAP_SIZE, SCRAP_SIZE, 0, 1, 0, d_8to24table);
    }
    draw.scrap_dirty = 0;
}

// --------------------------------------------------------------- pictures

static int Draw_createPicTexture(int width, int height, const byte *pixels) {
    return R_Texture_create("", width, height, pixels, 0, 1, 1, 1);
}

static void placeInScrap(pic_t *pic, const byte *pixels) {
    int x, y;
    int atlas = Scrap_allocBlock(pic->width, pic->height, &x, &y);
    for (int i = 0; i < pic->height; i++)
        memcpy(&draw.scrap_texels[atlas][(y + i) * SCRAP_SIZE + x], pixels + i * pic->width, size_t(pic->width));
    draw.scrap_dirty = 1;
    pic->texture = draw.scrap_textures[atlas];
    pic->s0 = (x + 0.01f) / float(SCRAP_SIZE);
    pic->s1 = (x + pic->width - 0.01f) / float(SCRAP_SIZE);
    pic->t0 = (y + 0.01f) / float(SCRAP_SIZE);
    pic->t1 = (y + pic->height - 0.01f) / float(SCRAP_SIZE);
}

static void ensureWadPicTable() {
    if (draw.wad_pics || wad_numlumps <= 0) return;
    draw.wad_pic_count = wad_numlumps;
    draw.wad_pics = static_cast<pic_t *>(Hunk_AllocName(wad_numlumps * int(sizeof(pic_t)), "wadpics"));
    draw.wad_pic_loaded = static_cast<byte *>(Hunk_AllocName(wad_numlumps, "wadpics"));
}

pic_t *Draw_loadPicFromWad(const char *name) {
    const wad_lumpinfo_t *info = W_GetLumpinfo(name);
    ensureWadPicTable();
    int index = int(info - wad_lumps);
    if (index < 0 || index >= draw.wad_pic_count) Sys_Error("Draw_loadPicFromWad: %s is not a picture", name);
    pic_t *pic = &draw.wad_pics[index];
    if (draw.wad_pic_loaded[index]) return pic;

    // The WAD loader checks the sizes of lumps typed as pictures only.
    const byte *lump = wad_base + info->filepos;
    int32_t size[2] = {0, 0};
    if (info->size >= PIC_HEADER) memcpy(size, lump, sizeof size);
    if (info->size < PIC_HEADER || size[0] < 0 || size[1] < 0 ||
        int64_t(size[0]) * size[1] > int64_t(info->size) - PIC_HEADER)
        Sys_Error("Draw_loadPicFromWad: %s is not a picture", name);

    *pic = {size[0], size[1], 0, 0, 0, 1, 1};
    const byte *pixels = lump + PIC_HEADER;
    if (pic->width < SCRAP_MAX_PIC && pic->height < SCRAP_MAX_PIC) placeInScrap(pic, pixels);
    else pic->texture = Draw_createPicTexture(pic->width, pic->height, pixels);
    draw.wad_pic_loaded[index] = 1;
    return pic;
}

// A loaded picture file: its size in host order, checked against the bytes read.
static bool readPicHeader(const byte *data, int length, int *width, int *height) {
    if (!data || length < PIC_HEADER) return false;
    *width = K_ReadLE32(data);
    *height = K_ReadLE32(data + 4);
    return *width >= 0 && *height >= 0 && int64_t(*width) * *height <= int64_t(length) - PIC_HEADER;
}

pic_t *Draw_CachePic(const char *path) {
    const int keep = int(sizeof menu_cachepics[0].path) - 1;
    for (int i = 0; i < menu_numcachepics; i++)
        if (strncmp(menu_cachepics[i].path, path, size_t(keep)) == 0) return &menu_cachepics[i].pic;
    if (menu_numcachepics == MAX_CACHED_PICS) Sys_Error("menu_numcachepics == MAX_CACHED_PICS");

    byte *data = COM_LoadTempFile(path);
    int width = 0, height = 0;
    cached_pic_t *entry = &menu_cachepics[menu_numcachepics++];
    K_strncpy(entry->path, path, keep + 1);
    if (!readPicHeader(data, com_filesize, &width, &height)) {
        // Menus, the pause plaque and the intermission ask for their pictures
        // while a game may be running; a game directory without one of them
        // (or with a broken one) shows nothing there, once said, rather than
        // ending the program.
        Con_Printf("Draw_CachePic: failed to load %s\n", path);
        entry->pic = {0, 0, 0, 0, 0, 1, 1};
        return &entry->pic;
    }

    const byte *pixels = data + PIC_HEADER;
    if (strcmp(path, "gfx/menuplyr.lmp") == 0) {
        int64_t bytes = int64_t(width) * height;
        draw.menuplyr_size = int(bytes < MENUPLYR_BYTES ? bytes : MENUPLYR_BYTES);
        memcpy(draw.menuplyr_pixels, pixels, size_t(draw.menuplyr_size));
    }
    entry->pic = {width, height, Draw_createPicTexture(width, height, pixels), 0, 0, 1, 1};
    return &entry->pic;
}

// ------------------------------------------------------------- characters

void Draw_CharBegin() {
    if (draw.char_batch_depth++ == 0) {
        oglwBindTexture(0, uint32_t(draw.char_texture));
        oglwBegin(GL_QUADS);
    }
}

void Draw_CharEnd() {
    if (draw.char_batch_depth <= 0) return;
    if (--draw.char_batch_depth == 0) oglwEnd();
}

static void Draw_characterQuad(int x, int y, int c) {
    Draw_CharBegin();
    float s = float(c & 15) / 16.0f, t = float((c >> 4) & 15) / 16.0f;
    emitQuad(float(x), float(y), float(x + 8), float(y + 8), s, t, s + 1.0f / 16.0f, t + 1.0f / 16.0f, white);
    Draw_CharEnd();
}

// A space, or a character wholly above the screen, draws nothing.
static bool characterVisible(int y, int c) { return c != ' ' && y >= -7; }

void Draw_Character(int x, int y, int num) {
    if (characterVisible(y, num)) Draw_characterQuad(x, y, num);
}

void Draw_String(int x, int y, const char *str) {
    Draw_CharBegin();
    for (const byte *p = reinterpret_cast<const byte *>(str); *p; p++, x += 8)
        if (characterVisible(y, *p)) Draw_characterQuad(x, y, *p);
    Draw_CharEnd();
}

// --------------------------------------------------------- picture drawing

static void Draw_PicWithColour(int x, int y, const pic_t *pic, const float colour[4]) {
    if (!pic) return;
    if (draw.scrap_dirty) Scrap_uploadAtlases();
    drawQuad(pic->texture, float(x), float(y), float(x + pic->width), float(y + pic->height), pic->s0, pic->t0,
             pic->s1, pic->t1, colour);
}

void Draw_Pic(int x, int y, const pic_t *pic) { Draw_PicWithColour(x, y, pic, white); }

// 2-D drawing replaces fragments with the texture, alpha included, so the
// vertex alpha reaches the screen only while the unit modulates.
static void Draw_PicWithAlpha(int x, int y, const pic_t *pic, float alpha) {
    const float colour[4] = {1, 1, 1, alpha};
    oglwEnableAlphaTest(0);
    oglwSetTextureBlending(0, GL_MODULATE);
    Draw_PicWithColour(x, y, pic, colour);
    oglwSetTextureBlending(0, GL_REPLACE);
    oglwEnableAlphaTest(1);
}

// The texture coordinate offset pixels into a span of length pixels from a
// to b; the ends come out exactly, so an uncut picture keeps its own.
static float along(float a, float b, int64_t offset, int64_t length) {
    if (offset == length) return b;
    return a + (b - a) * float(offset) / float(length);
}

// Menus and the status bar lay out on a 320 x 200 canvas; on a smaller
// drawing surface their pictures reach past its edges. Only the part on the
// surface is drawn, with its texture coordinates cut to match.
void Draw_TransPic(int x, int y, const pic_t *pic) {
    if (!pic) return;
    const int64_t right = int64_t(x) + pic->width, bottom = int64_t(y) + pic->height;
    const int64_t x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
    const int64_t x1 = right < vid.width ? right : vid.width, y1 = bottom < vid.height ? bottom : vid.height;
    if (x0 >= x1 || y0 >= y1) return;
    if (x0 == x && y0 == y && x1 == right && y1 == bottom) {
        Draw_Pic(x, y, pic);
        return;
    }
    if (draw.scrap_dirty) Scrap_uploadAtlases();
    drawQuad(pic->texture, float(x0), float(y0), float(x1), float(y1), along(pic->s0, pic->s1, x0 - x, pic->width),
             along(pic->t0, pic->t1, y0 - y, pic->height), along(pic->s0, pic->s1, x1 - x, pic->width),
             along(pic->t0, pic->t1, y1 - y, pic->height), white);
}

void Draw_TransPicTranslate(int x, int y, const pic_t *pic, const byte *translation) {
    if (!pic) return;
    uint32_t *image = static_cast<uint32_t *>(malloc(64 * 64 * 4));
    if (!image) return;
    static const byte clear[4] = {255, 0, 0, 0};
    uint32_t transparent;
    memcpy(&transparent, clear, 4);
    for (int i = 0; i < 64; i++) {
        for (int j = 0; j < 64; j++) {
            int64_t at = int64_t(pic->width) * ((i * pic->height) >> 6) + ((j * pic->width) >> 6);
            // A picture larger than the stored pixels shows the missing part clear.
            int p = at >= 0 && at < draw.menuplyr_size ? draw.menuplyr_pixels[at] : 255;
            image[i * 64 + j] = p == 255 ? transparent : d_8to24table[translation[p]];
        }
    }
    oglwSetCurrentTextureUnitForced(0);
    oglwBindTextureForced(0, uint32_t(draw.translate_texture));
    R_Texture_load(image, 64, 64, 1, 1, 0, nullptr);
    free(image);
    drawQuad(draw.translate_texture, float(x), float(y), float(x + pic->width), float(y + pic->height), 0, 0, 1, 1,
             white);
}

void Draw_ConsoleBackground(int lines) {
    int limit = (3 * vid.height) >> 2;
    if (lines > limit || limit <= 0) Draw_Pic(0, lines - vid.height, &draw.conback);
    else Draw_PicWithAlpha(0, lines - vid.height, &draw.conback, float(lines) * 1.2f / float(limit));
}

void Draw_TileClear(int x, int y, int w, int h) {
    if (!draw_backtile) return;
    oglwSetCurrentTextureUnitForced(0);
    oglwBindTextureForced(0, uint32_t(draw_backtile->texture));
    oglwBegin(GL_QUADS);
    emitQuad(float(x), float(y), float(x + w), float(y + h), x / 64.0f, y / 64.0f, (x + w) / 64.0f,
             (y + h) / 64.0f, white);
    oglwEnd();
}

void Draw_Fill(int x, int y, int w, int h, int colour) {
    float rgba[4] = {0, 0, 0, 1};
    if (host_basepal)
        for (int i = 0; i < 3; i++) rgba[i] = host_basepal[(colour & 255) * 3 + i] / 255.0f;
    drawUntextured(float(x), float(y), float(x + w), float(y + h), rgba);
}

void Draw_FadeScreen() {
    static const float shade[4] = {0, 0, 0, 0.8f};
    drawUntextured(0, 0, float(vid.width), float(vid.height), shade);
    Sbar_Changed();
}

void Draw_BeginDisc() {
    if (draw_disc) Draw_Pic(vid.width - 24, 0, draw_disc);
}

void Draw_EndDisc() {}

// ------------------------------------------------------------------- init

static const byte *loadCharacterSet() {
    const wad_lumpinfo_t *info = W_GetLumpinfo("conchars");
    if (info->size < 128 * 128) Sys_Error("Draw_Init: conchars is not a 128 x 128 image");
    byte *chars = wad_base + info->filepos;
    // Index 0 is the glyph background; 255 is the transparent colour.
    for (int i = 0; i < 128 * 128; i++)
        if (chars[i] == 0) chars[i] = 255;
    draw.char_texture = R_Texture_create("charset", 128, 128, chars, 0, 1, 1, 1);
    return chars;
}

// Glyph positions assume the 320-pixel-wide image the game ships; on any
// other image the text is cut to the pixels that exist.
static void Draw_glyphIntoConback(byte *image, int64_t size, const byte *chars, int column, int c) {
    const byte *glyph = chars + (c >> 4) * 8 * 128 + (c & 15) * 8;
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            byte p = glyph[y * 128 + x];
            int64_t at = int64_t(186 + y) * 320 + column + x;
            if (p != 255 && at >= 0 && at < size) image[at] = byte(p + 96);
        }
    }
}

static void loadConsoleBackground(const byte *chars) {
    int mark = Hunk_LowMark();
    byte *data = COM_LoadHunkFile("gfx/conback.lmp");
    int width = 0, height = 0;
    if (!readPicHeader(data, com_filesize, &width, &height)) Sys_Error("Couldn't load gfx/conback.lmp");
    byte *pixels = data + PIC_HEADER;

    const char *version = va("(Welkavar %s) %4.2f", "1.0", 1.09);
    int length = K_strlen(version);
    for (int i = 0; i < length; i++)
        Draw_glyphIntoConback(pixels, int64_t(width) * height, chars, 309 - 8 * length + 8 * i, byte(version[i]));

    draw.conback = {vid.width, vid.height, R_Texture_create("conback", width, height, pixels, 1, 0, 1, 1), 0, 0,
                    1, 1};
    Hunk_FreeToLowMark(mark);
}

void Draw_Init() {
    ensureWadPicTable();
    const byte *chars = loadCharacterSet();
    loadConsoleBackground(chars);
    draw.translate_texture = R_Texture_create("", 64, 64, nullptr, 1, 0, 0, 0);
    for (int atlas = 0; atlas < SCRAP_ATLASES; atlas++)
        draw.scrap_textures[atlas] = R_Texture_create("", SCRAP_SIZE, SCRAP_SIZE, nullptr, 1, 0, 0, 0);
    draw_disc = Draw_loadPicFromWad("disc");
    draw_backtile = Draw_loadPicFromWad("backtile");
}
