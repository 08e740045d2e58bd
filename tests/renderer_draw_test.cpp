// 2-D drawing, read back from a real window: the character set, pictures in
// the scrap and on their own, cached picture files, fills, fades, the
// console background and the recoloured player picture.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/host.h"
#include "lib/wad.h"
#include "models/model.h"
#include "platform/oglw_state.h"
#include "platform/video.h"
#include "renderer/draw.h"
#include "renderer/r_local.h"
#include "renderer/texture.h"
#include "support/render_env.h"

namespace {

using Draw = RenderTest;

const byte any_translation[256] = {};

// Texture-coordinate corner of a scrap picture back in atlas pixels.
int AtlasPixel(float s) { return int(s * 256.0f); }

TEST_F(Draw, InitCreatesTheCharacterSetFirstAndTheFixedTextures) {
    StartRenderer();
    EXPECT_STREQ(r_textures[0].name, "charset");
    EXPECT_STREQ(r_textures[1].name, "conback");
    EXPECT_EQ(r_textures[1].width, 320);
    EXPECT_EQ(r_textures[1].mipmapped, 1);
    // The translation texture and the two atlases, then the backtile's own
    // texture, then the particle texture; the skins are reserved after them,
    // and the checkerboard for missing map textures comes last.
    EXPECT_EQ(draw_backtile->texture, 5);
    EXPECT_EQ(draw_backtile->s1, 1.0f);
    EXPECT_EQ(draw_disc->texture, 3);
    EXPECT_EQ(r_skin_texture_base, 7);
    EXPECT_EQ(r_notexture->texture_number, 7 + SKIN_TEXTURE_COUNT);
    EXPECT_EQ(r_texture_count, 7 + SKIN_TEXTURE_COUNT + 1);
}

TEST_F(Draw, ScrapPlacesPicturesLowestThenLeftmost) {
    extra_wad_pictures = {Picture("a24", 24, 24, 1), Picture("b24", 24, 24, 2), Picture("c16", 16, 16, 3),
                          Picture("wide", 64, 8, 4), Picture("tall", 40, 30, 5)};
    StartRenderer();
    // The disc (24 x 24) went first, to (0, 0).
    EXPECT_EQ(AtlasPixel(draw_disc->s0), 0);
    const pic_t *a = Draw_loadPicFromWad("a24");
    const pic_t *b = Draw_loadPicFromWad("b24");
    const pic_t *c = Draw_loadPicFromWad("c16");
    EXPECT_EQ(AtlasPixel(a->s0), 24);
    EXPECT_EQ(AtlasPixel(b->s0), 48);
    EXPECT_EQ(AtlasPixel(c->s0), 72);
    EXPECT_EQ(AtlasPixel(c->t0), 0);
    EXPECT_NEAR(c->s1, (72 + 16 - 0.01f) / 256, 1e-6);
    EXPECT_EQ(a->texture, draw_disc->texture);
    // The lowest free place for 40 x 30 is beside them, not on top.
    const pic_t *tall = Draw_loadPicFromWad("tall");
    EXPECT_EQ(AtlasPixel(tall->s0), 88);
    EXPECT_EQ(AtlasPixel(tall->t0), 0);
    // 64 wide: a texture of its own.
    const pic_t *wide = Draw_loadPicFromWad("wide");
    EXPECT_NE(wide->texture, a->texture);
    EXPECT_EQ(wide->s0, 0.0f);
    EXPECT_EQ(wide->t1, 1.0f);
    EXPECT_EQ(wide->width, 64);
    // Asked again, the same picture, placed once.
    EXPECT_EQ(Draw_loadPicFromWad("a24"), a);
}

TEST_F(Draw, AFullScrapIsFatal) {
    for (int i = 0; i < 40; i++) extra_wad_pictures.push_back(Picture("big" + std::to_string(i), 63, 63, 1));
    StartRenderer();
    EXPECT_EXIT(
        {
            for (int i = 0; i < 40; i++) Draw_loadPicFromWad(("big" + std::to_string(i)).c_str());
        },
        testing::ExitedWithCode(1), "Scrap_allocBlock: full");
}

TEST_F(Draw, APictureLumpSmallerThanItsSizeIsRefused) {
    StartRenderer();
    // "conchars" is a raw image, typed so the WAD loader never checked it as a picture.
    EXPECT_EXIT(Draw_loadPicFromWad("conchars"), testing::ExitedWithCode(1), "conchars is not a picture");
}

TEST_F(Draw, CharactersAreGlyphCellsAndSpacesAndRowsAboveDrawNothing) {
    StartRenderer();
    Begin2D();
    ClearTo(0, 0, 0, 1);
    Draw_CharBegin();
    Draw_Character(0, -8, 'A');
    EXPECT_EQ(oglwState->vertexCount, 0);
    Draw_Character(0, -7, 'A');
    EXPECT_EQ(oglwState->vertexCount, 4);
    Draw_Character(8, 0, ' ');
    EXPECT_EQ(oglwState->vertexCount, 4);
    // "x y": two quads, the second 16 pixels on.
    Draw_String(16, 16, "x y");
    ASSERT_EQ(oglwState->vertexCount, 12);
    EXPECT_EQ(oglwState->vertices[8].position[0], 32.0f);
    const float *st = oglwState->vertices[4].texCoord[0];
    EXPECT_FLOAT_EQ(st[0], ('x' & 15) / 16.0f);
    EXPECT_FLOAT_EQ(st[1], ('x' >> 4) / 16.0f);
    Draw_CharEnd();
    EXPECT_EQ(oglwState->inBegin, 0);

    // Read back: glyph pixels show their palette index (ink or shadow), the cell background stays clear.
    ClearTo(0, 0, 0, 1);
    Draw_Character(8, 8, 'M');
    int inked = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            std::array<int, 4> p = ScreenPixel(8 + x, 8 + y);
            int index = SampleGlyphIndex('M', x, y);
            std::array<int, 3> want = index ? PaletteColour(index) : std::array<int, 3>{0, 0, 0};
            if (SampleGlyphPixel('M', x, y)) inked++;
            EXPECT_NEAR(p[0], want[0], 2) << x << "," << y;
            EXPECT_NEAR(p[1], want[1], 2) << x << "," << y;
        }
    EXPECT_GT(inked, 0);
}

TEST_F(Draw, FillTakesThePaletteLumpAndFadeDarkensTheScreen) {
    StartRenderer();
    Begin2D();
    ClearTo(1, 1, 1, 1);
    Draw_Fill(0, 0, 16, 8, 4 * 16 + 15);
    const uint8_t *pal = host_basepal + (4 * 16 + 15) * 3;
    EXPECT_PIXEL_NEAR(ScreenPixel(2, 2), pal[0], pal[1], pal[2]);
    EXPECT_PIXEL_NEAR(ScreenPixel(20, 2), 255, 255, 255);
    Draw_FadeScreen();
    EXPECT_PIXEL_NEAR(ScreenPixel(20, 2), 51, 51, 51);
    // Texturing is back on for the pictures after a fill.
    EXPECT_EQ(oglwState->units[0].texturingRequested, 1);
}

TEST_F(Draw, PicturesFromTheScrapShowTheirPixelsAndTheirTransparency) {
    StartRenderer();
    Begin2D();
    ClearTo(0, 0, 1, 1);
    Draw_Pic(0, 0, draw_disc);
    // The pixels of the sample disc; its centre is transparent.
    const Picture disc_pic = FindPicture(SampleWadPictures(), "disc");
    const Picture *disc = &disc_pic;
    ASSERT_EQ(disc->name, "disc");
    ASSERT_NE(disc->at(12, 3), TRANSPARENT_INDEX);
    ASSERT_EQ(disc->at(12, 12), TRANSPARENT_INDEX);
    std::array<int, 3> ink = PaletteColour(disc->at(12, 3));
    EXPECT_PIXEL_NEAR(ScreenPixel(12, 3), ink[0], ink[1], ink[2]);
    EXPECT_PIXEL_NEAR(ScreenPixel(12, 12), 0, 0, 255);
    Draw_Pic(0, 0, nullptr);
}

// Layouts made for a 320-pixel canvas reach past a smaller drawing surface:
// a picture is cut to the surface, and what shows of it is what the whole
// picture drawn there shows (GL clipping the rest), pixel for pixel.
TEST_F(Draw, TransPicIsCutToTheScreen) {
    StartRenderer();
    Begin2D();
    struct Case {
        const pic_t *pic;
        int x, y;
    };
    const Case cases[] = {
        {draw_disc, 10, 10},      {draw_disc, -5, -7},     {draw_disc, kWidth - 10, kHeight - 3},
        {draw_disc, -20, 50},     {draw_disc, -24, 0},     {draw_disc, kWidth, 0},
        {draw_disc, 0, -24},      {draw_disc, 0, kHeight}, {draw_backtile, -32, -16},
        {draw_backtile, 40, 30},
    };
    auto screen = [this] {
        std::vector<std::array<int, 4>> pixels;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) pixels.push_back(ScreenPixel(x, y));
        return pixels;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        ClearTo(0, 0, 1, 1);
        Draw_Pic(c.x, c.y, c.pic);
        std::vector<std::array<int, 4>> whole = screen();
        ClearTo(0, 0, 1, 1);
        Draw_TransPic(c.x, c.y, c.pic);
        std::vector<std::array<int, 4>> cut = screen();
        int shown = 0;
        for (size_t i = 0; i < cut.size(); i++) {
            bool same = true;
            for (int k = 0; k < 3; k++) same = same && std::abs(cut[i][k] - whole[i][k]) <= 2;
            if (!same) {
                ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth;
                break;
            }
            shown += cut[i][2] < 250 || cut[i][0] > 5;
        }
        bool on_screen = c.x > -c.pic->width && c.x < kWidth && c.y > -c.pic->height && c.y < kHeight;
        EXPECT_EQ(shown > 0, on_screen);
    }
}

// A picture the game directory lacks, or one whose header promises more
// than the file holds, is said once and shows nothing: the menu or the
// pause plaque that asked for it goes on, and so does the game.
TEST_F(Draw, CachedPicturesLoadOnceAndBadOnesShowNothing) {
    WriteGameFile("gfx/short.lmp", {8, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3});
    StartRenderer();
    pic_t *a = Draw_CachePic("gfx/p_load.lmp");
    int count = r_texture_count;
    EXPECT_EQ(Draw_CachePic("gfx/p_load.lmp"), a);
    EXPECT_EQ(r_texture_count, count);
    EXPECT_EQ(a->width, FindPicture(SampleLoosePictures(), "gfx/p_load.lmp").width);
    EXPECT_EQ(a->t1, 1.0f);
    for (std::string path : {"gfx/none.lmp", "gfx/short.lmp"}) {
        SCOPED_TRACE(path);
        std::string message = "Draw_CachePic: failed to load " + path + "\n";
        testing::internal::CaptureStdout();
        pic_t *bad = Draw_CachePic(path.c_str());
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(message), std::string::npos) << printed;
        ASSERT_NE(bad, nullptr);
        EXPECT_EQ(bad->width, 0);
        EXPECT_EQ(bad->height, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Draw_CachePic(path.c_str()), bad);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // not looked for again

        Begin2D();
        ClearTo(1, 1, 1, 1);
        Draw_Pic(4, 4, bad);
        Draw_TransPic(4, 4, bad);
        Draw_TransPicTranslate(4, 4, bad, any_translation);
        for (int y = 0; y < 16; y += 3)
            for (int x = 0; x < 16; x += 3) EXPECT_PIXEL_NEAR(ScreenPixel(x, y), 255, 255, 255);
    }
    EXPECT_EQ(r_texture_count, count);
}

TEST_F(Draw, TheHundredAndTwentyNinthCachedPictureIsFatal) {
    for (int i = 0; i < 129; i++) WriteGameFile("gfx/n" + std::to_string(i) + ".lmp", BuildPicture(1, 1, {1}));
    StartRenderer();
    for (int i = 0; i < 128; i++) Draw_CachePic(("gfx/n" + std::to_string(i) + ".lmp").c_str());
    EXPECT_EXIT(Draw_CachePic("gfx/n128.lmp"), testing::ExitedWithCode(1), "menu_numcachepics == MAX_CACHED_PICS");
}

TEST_F(Draw, ConsoleBackgroundIsTranslucentUpToThreeQuartersOfTheScreen) {
    // A plain background so that any pixel shows its colour.
    Picture plain("gfx/conback.lmp", 320, 200, 4 * 16 + 15);
    StartCore();
    WriteGameFile(plain.name, BuildPicture(plain.width, plain.height, plain.pixels));
    Draw_Init();
    R_Init();
    Begin2D();
    std::array<int, 3> colour = PaletteColour(4 * 16 + 15);

    // 20 of 48 lines: alpha 0.5 over white; nothing below the console.
    ClearTo(1, 1, 1, 1);
    Draw_ConsoleBackground(20);
    EXPECT_PIXEL_NEAR(ScreenPixel(30, 10), (colour[0] + 255) / 2, (colour[1] + 255) / 2, (colour[2] + 255) / 2);
    EXPECT_PIXEL_NEAR(ScreenPixel(30, 30), 255, 255, 255);
    // Three quarters exactly: alpha 1.2 is opaque already; one line more is drawn opaque.
    for (int lines : {48, 49}) {
        ClearTo(1, 1, 1, 1);
        Draw_ConsoleBackground(lines);
        EXPECT_PIXEL_NEAR(ScreenPixel(30, 10), colour[0], colour[1], colour[2]);
    }
    EXPECT_EQ(oglwState->alphaTestRequested, 1);
}

TEST_F(Draw, TileClearRepeatsTheBacktileFromTheScreenOrigin) {
    StartRenderer();
    Begin2D();
    ClearTo(0, 0, 0, 1);
    Draw_TileClear(0, 0, kWidth, kHeight);
    // The sample backtile, texel for pixel from the screen origin.
    const Picture tile_pic = FindPicture(SampleWadPictures(), "backtile");
    const Picture *tile = &tile_pic;
    ASSERT_EQ(tile->name, "backtile");
    for (auto [x, y] : {std::pair{3, 3}, {11, 3}, {3, 11}, {40, 20}, {60, 40}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        std::array<int, 3> want = PaletteColour(tile->at(x, y));
        EXPECT_PIXEL_NEAR(ScreenPixel(x, y), want[0], want[1], want[2]);
    }
}

TEST_F(Draw, PlayerPictureIsRecolouredThroughTheTranslation) {
    StartRenderer();
    Begin2D();
    const pic_t *player = Draw_CachePic("gfx/menuplyr.lmp");
    byte translation[256];
    for (int i = 0; i < 256; i++) translation[i] = byte(i);
    // The shirt range becomes solid bright blue.
    for (int i = 16; i < 32; i++) translation[i] = Shade(RAMP_BLUE, 15);
    ClearTo(0, 0, 0, 1);
    Draw_TransPicTranslate(0, 0, player, translation);
    std::array<int, 3> shirt = PaletteColour(Shade(RAMP_BLUE, 15));
    // The shirt runs over rows 12 to 27 of the 48 x 56 picture, columns 12 to 35.
    EXPECT_PIXEL_NEAR(ScreenPixel(24, 20), shirt[0], shirt[1], shirt[2]);
    // Outside the figure the picture is clear.
    EXPECT_PIXEL_NEAR(ScreenPixel(2, 50), 0, 0, 0);
    Draw_TransPicTranslate(0, 0, nullptr, translation);
}

TEST_F(Draw, InitNeedsTheConsoleBackground) {
    StartCore();
    remove((scratch.game() + "/gfx/conback.lmp").c_str());
    EXPECT_EXIT(Draw_Init(), testing::ExitedWithCode(1), "Couldn't load gfx/conback.lmp");
}

}  // namespace
