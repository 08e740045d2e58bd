// The texture table: power-of-two sizing, resampling, palette expansion,
// lookup by name, the filter command, and uploads that GL can sample.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "core/host.h"
#include "lib/alias.h"
#include "lib/bsp.h"
#include "models/model.h"
#include "platform/video.h"
#include "renderer/texture.h"
#include "support/client_env.h"
#include "support/core_env.h"
#include "support/level_env.h"
#include "support/model_env.h"
#include "support/render_env.h"

namespace {

struct SizeCase {
    int width, height;
    const char *maxsize, *downsampling;
    int expect_width, expect_height;
};

class TextureSize : public testing::TestWithParam<SizeCase> {};

TEST_P(TextureSize, RoundsUpShrinksThenClamps) {
    const SizeCase &c = GetParam();
    CoreEnv_Init();
    r_texture_maxsize.value = K_atof(c.maxsize);
    std::vector<uint8_t> pixels(size_t(c.width) * c.height, 1);
    texture_image_t image;
    ASSERT_EQ(R_Texture_prepareImage(&image, pixels.data(), c.width, c.height, K_atoi(c.downsampling), d_8to24table),
              0);
    EXPECT_EQ(image.width, c.expect_width);
    EXPECT_EQ(image.height, c.expect_height);
    R_Texture_releaseImage(&image);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextureSize,
                         testing::Values(SizeCase{320, 200, "1024", "0", 512, 256},
                                         SizeCase{320, 200, "256", "0", 256, 256},
                                         SizeCase{64, 64, "1024", "1", 32, 32},
                                         SizeCase{1, 1, "1024", "1", 1, 1},
                                         SizeCase{2000, 3, "0", "0", 2048, 4},
                                         SizeCase{2000, 3, "-5", "0", 2048, 4},
                                         SizeCase{5, 300, "1024", "2", 2, 128}),
                         [](const testing::TestParamInfo<SizeCase> &info) {
                             const SizeCase &c = info.param;
                             std::string max = c.maxsize[0] == '-' ? std::string("minus") + (c.maxsize + 1) : c.maxsize;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "_max" + max +
                                    "_down" + c.downsampling;
                         });

uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t bytes[4] = {r, g, b, a};
    uint32_t w;
    memcpy(&w, bytes, 4);
    return w;
}

TEST(TextureImage, ResamplesFromTheMiddleOfEachStepAndExpandsThePalette) {
    CoreEnv_Init();
    r_texture_maxsize.value = 1024;
    uint32_t palette[256];
    for (int i = 0; i < 256; i++) palette[i] = Rgba(uint8_t(i), 0, 0, i == 255 ? 0 : 255);
    // Three columns become four: source columns 0, 1, 1, 2; three rows become four: 0, 0, 1, 2.
    const uint8_t pixels[9] = {10, 11, 12, 20, 21, 22, 30, 31, 255};
    texture_image_t image;
    ASSERT_EQ(R_Texture_prepareImage(&image, pixels, 3, 3, 0, palette), 0);
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 4);
    const uint32_t *out = static_cast<const uint32_t *>(image.data);
    const int expect[4][4] = {{10, 11, 11, 12}, {10, 11, 11, 12}, {20, 21, 21, 22}, {30, 31, 31, 255}};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(out[i * 4 + j], palette[expect[i][j]]) << "row " << i << " column " << j;
    // Index 255 is the transparent colour.
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&out[15])[3], 0);
    R_Texture_releaseImage(&image);
}

TEST(TextureImage, UsesPowerOfTwoWordsInPlaceAndResamplesWordsOtherwise) {
    CoreEnv_Init();
    r_texture_maxsize.value = 1024;
    std::vector<uint32_t> words = {1, 2, 3, 4};
    texture_image_t image;
    ASSERT_EQ(R_Texture_prepareImage(&image, words.data(), 2, 2, 0, nullptr), 0);
    EXPECT_EQ(image.data, words.data());
    EXPECT_EQ(image.buffer, nullptr);

    // Halved: each output takes the middle source texel of its step.
    ASSERT_EQ(R_Texture_prepareImage(&image, words.data(), 2, 2, 1, nullptr), 0);
    ASSERT_EQ(image.width, 1);
    EXPECT_EQ(static_cast<const uint32_t *>(image.data)[0], 2u);
    R_Texture_releaseImage(&image);

    ASSERT_EQ(R_Texture_prepareImage(&image, nullptr, 3, 5, 0, nullptr), 0);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 8);
}

using TextureTable = RenderTest;

TEST_F(TextureTable, NamedTexturesAreFoundAgainAndUnnamedOnesNeverShare) {
    StartCore();
    std::vector<uint8_t> pixels(128 * 128, 3);
    int first = R_Texture_create("charset", 128, 128, pixels.data(), 0, 1, 1, 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(R_Texture_create("charset", 128, 128, pixels.data(), 0, 1, 1, 1), first);
    EXPECT_EQ(r_texture_count, 1);
    int a = R_Texture_create("", 8, 8, pixels.data(), 0, 0, 0, 1);
    int b = R_Texture_create("", 8, 8, pixels.data(), 0, 0, 0, 1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(r_textures[2].number, 2);
    EXPECT_EQ(r_textures[2].width, 8);
    // A name longer than the slot holds is found again by its key, and
    // never meets another long name that begins alike.
    std::string longName(70, 'x');
    int c = R_Texture_create(longName.c_str(), 8, 8, pixels.data(), 0, 0, 0, 1);
    EXPECT_EQ(R_Texture_create(longName.c_str(), 8, 8, pixels.data(), 0, 0, 0, 1), c);
    EXPECT_EQ(strlen(r_textures[c].name), size_t(TEXTURE_NAME_SIZE - 1));
    EXPECT_EQ(strncmp(r_textures[c].name, longName.c_str(), 40), 0);
    for (size_t at : {size_t(63), size_t(69)}) {
        std::string other = longName;
        other[at] = 'y';
        EXPECT_NE(R_Texture_create(other.c_str(), 8, 8, pixels.data(), 0, 0, 0, 1), c) << at;
    }
}

struct Replacement {
    const char *label;
    int size;
    byte mipmap;
    uint8_t red, blue;  // of the new image; the first is 16 x 16, red, mipmapped
};

class TextureReplacement : public RenderTest {
protected:
    // Texture t drawn over size x size pixels with the given minification
    // filter; the pixel in the middle.
    std::array<int, 4> Show(int t, int size, int filter) {
        ClearTo(0, 1, 0, 1);
        oglwEnableTexturing(0, 1);
        oglwSetTextureBlending(0, GL_REPLACE);
        oglwBindTexture(0, uint32_t(t));
        oglwBindTextureForced(0, uint32_t(t));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        DrawQuad(0, 0, float(size), float(size), 1, 1, 1, 1);
        return Pixel(size / 2, size / 2);
    }
};

// Another level's texture of the same name: the slot keeps its number and
// takes the new image whole, with its size, mipmap flag and checksum, and
// none of the old image's levels stay behind to be sampled.
TEST_F(TextureReplacement, AnotherImageUnderTheSameNameTakesTheSlot) {
    // The first lands in texture number 0, GL's default texture, which GL
    // never deletes.
    const Replacement cases[] = {
        {"same pixels, not mipmapped", 16, 0, 255, 0},
        {"smaller", 8, 1, 0, 255},
        {"same size, other pixels", 16, 1, 0, 255},
        {"other pixels, not mipmapped", 16, 0, 0, 255},
    };
    StartCore();
    int n = 0;
    for (const Replacement &c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = "vk_wall" + std::to_string(n++);
        std::vector<uint32_t> red(16 * 16, Rgba(255, 0, 0, 255));
        int t = R_Texture_create(name.c_str(), 16, 16, red.data(), 1, 0, 0, 0);
        ASSERT_EQ(t, n - 1);
        int count = r_texture_count;
        uint64_t old_checksum = r_textures[t].checksum;

        R_Texture_newLevel();
        std::vector<uint32_t> image(size_t(c.size * c.size), Rgba(c.red, 0, c.blue, 255));
        EXPECT_EQ(R_Texture_create(name.c_str(), c.size, c.size, image.data(), c.mipmap, 0, 0, 0), t);
        EXPECT_EQ(r_texture_count, count);
        EXPECT_EQ(r_textures[t].width, c.size);
        EXPECT_EQ(r_textures[t].height, c.size);
        EXPECT_EQ(r_textures[t].mipmapped, c.mipmap);
        EXPECT_EQ(r_textures[t].checksum == old_checksum, c.blue == 0);
        EXPECT_PIXEL_NEAR(Show(t, kWidth, GL_LINEAR), c.red, 0, c.blue);
        // Minified through the mipmap levels: a mipmapped image shows its
        // own; an unmipmapped one has no levels, so GL samples black, never
        // the red of the old image's levels.
        std::array<int, 4> small = Show(t, 2, GL_NEAREST_MIPMAP_NEAREST);
        if (c.mipmap) EXPECT_PIXEL_NEAR(small, c.red, 0, c.blue);
        else EXPECT_PIXEL_NEAR(small, 0, 0, 0);
    }
}

TEST_F(TextureReplacement, TheSameImageAgainKeepsTheSlotWithoutAnUpload) {
    StartCore();
    std::vector<uint32_t> red(16 * 16, Rgba(255, 0, 0, 255));
    int t = R_Texture_create("vk_wall", 16, 16, red.data(), 1, 0, 0, 0);
    // Refilled behind the table's back: only an upload would bring red back.
    std::vector<uint32_t> green(16 * 16, Rgba(0, 255, 0, 255));
    oglwBindTextureForced(0, uint32_t(t));
    ASSERT_EQ(R_Texture_load(green.data(), 16, 16, 1, 0, 0, nullptr), 0);
    R_Texture_newLevel();
    EXPECT_EQ(R_Texture_create("vk_wall", 16, 16, red.data(), 1, 0, 0, 0), t);
    EXPECT_PIXEL_NEAR(Show(t, kWidth, GL_LINEAR), 0, 255, 0);
}

TEST_F(TextureReplacement, AReplacementThatFindsNoBufferLeavesTheNameUnclaimed) {
    StartCore();
    r_texture_maxsize.value = 0;
    uint8_t pixel = 1;
    int t = R_Texture_create("big", 1, 1, &pixel, 0, 0, 0, 1);
    R_Texture_newLevel();
    EXPECT_EQ(R_Texture_create("big", 32769, 32769, &pixel, 0, 0, 0, 1), -1);
    EXPECT_STREQ(r_textures[t].name, "");
    EXPECT_EQ(r_textures[t].width, 0);
    // The old image is gone with the slot's contents, so asking for it again
    // uploads it anew instead of finding a slot that no longer holds it.
    EXPECT_EQ(R_Texture_create("big", 1, 1, &pixel, 0, 0, 0, 1), t + 1);
}

void CreateOneMore() { R_Texture_create("", 1, 1, nullptr, 0, 0, 0, 0); }

// Texture numbers are never given back, so a long session of levels and
// mods can use them all. The texture that does not fit ends the game, not
// the program; a name already in the table still finds its slot, and a
// model whose skin needs a new number is refused whole.
TEST_F(TextureTable, TheThousandAndTwentyFifthTextureEndsTheGame) {
    StartCore();
    cls.conn_state = CONN_DISCONNECTED;  // a client runs: Host_Error returns to it
    WriteGameFile("progs/cube.mdl", AliasWrite(AliasCube()));
    uint8_t pixel = 1;
    int kept = R_Texture_create("kept", 1, 1, &pixel, 0, 0, 0, 1);
    r_texture_count = MAX_TEXTURES - 1;
    EXPECT_EQ(R_Texture_create("", 1, 1, nullptr, 0, 0, 0, 0), MAX_TEXTURES - 1);

    bool ended = false;
    std::string printed = ClientEnv_Catch(CreateOneMore, &ended);
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("Host_Error: R_Texture_create: too many textures\n"), std::string::npos) << printed;
    EXPECT_EQ(r_texture_count, MAX_TEXTURES);
    EXPECT_EQ(R_Texture_create("kept", 1, 1, &pixel, 0, 0, 0, 1), kept);
    ModelEnv_ExpectRefused("progs/cube.mdl", "R_Texture_create: too many textures");
}

// Levels of a map pack that share a texture name at other sizes or with
// other pixels: each level draws its own image under the name.
class SharedNameLevels : public LevelRenderTest {};

TEST_F(SharedNameLevels, EachLevelDrawsItsOwnImageOfTheName) {
    struct Level {
        int size;
        uint8_t colour;
    } levels[] = {{64, 14}, {32, 78}, {32, 110}, {64, 14}};
    int number = -1;
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        BspMapSpec m = BspBoxRoom();
        m.fill_texture = "vk_wall";
        m.textures = {{"vk_wall", levels[i].size, levels[i].size, levels[i].colour, true}};
        m.inside = {{128, 192, 64}};
        Host_ClearMemory();
        model_t *world = LoadLevel(m, "maps/level" + std::to_string(i) + ".bsp");
        int t = world->textures[0]->texture_number;
        if (number < 0) number = t;
        EXPECT_EQ(t, number);
        View(128, 192, 64);
        Frame(2);
        EXPECT_PALETTE_LIT(Centre(), levels[i].colour, 1.0);
    }
}

TEST_F(TextureTable, AnImageWithoutABufferUsesNoSlot) {
    StartCore();
    r_texture_maxsize.value = 0;
    uint8_t pixel = 1;
    // 32769 rounds up to 65536 in both directions: far too large to convert.
    EXPECT_EQ(R_Texture_create("big", 32769, 32769, &pixel, 0, 0, 0, 1), -1);
    EXPECT_EQ(r_texture_count, 0);
    EXPECT_EQ(R_Texture_create("big", 1, 1, &pixel, 0, 0, 0, 1), 0);
}

TEST_F(TextureTable, PalettizedUploadDrawsItsColoursAndKeepsIndex255Clear) {
    StartCore();
    // Two texels: palette index 15 and the transparent 255, then stretched
    // over two halves of the window.
    const uint8_t pixels[2] = {15, 255};
    int t = R_Texture_create("", 2, 1, pixels, 0, 1, 0, 1);
    ASSERT_GE(t, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    ClearTo(0, 0, 1, 1);
    oglwEnableBlending(1);
    oglwSetBlendingFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    oglwEnableTexturing(0, 1);
    oglwSetTextureBlending(0, GL_REPLACE);
    oglwBindTexture(0, uint32_t(t));
    DrawQuad(0, 0, kWidth, kHeight, 1, 1, 1, 1);
    std::array<int, 3> c = PaletteColour(15);
    EXPECT_PIXEL_NEAR(Pixel(8, 32), c[0], c[1], c[2]);
    EXPECT_PIXEL_NEAR(Pixel(56, 32), 0, 0, 255);
}

TEST_F(TextureTable, MipmappedUploadsAreCompleteWhenMinified) {
    StartCore();
    std::vector<uint32_t> red(16 * 16, Rgba(255, 0, 0, 255));
    int t = R_Texture_create("", 16, 16, red.data(), 1, 0, 0, 0);
    ASSERT_GE(t, 0);
    ClearTo(0, 0, 0, 1);
    oglwEnableTexturing(0, 1);
    oglwSetTextureBlending(0, GL_REPLACE);
    oglwBindTexture(0, uint32_t(t));
    // Sixteen texels on two pixels: only the smaller levels are sampled.
    DrawQuad(0, 0, 2, 2, 1, 1, 1, 1);
    EXPECT_PIXEL_NEAR(Pixel(1, 1), 255, 0, 0);
}

TEST_F(TextureTable, FilterCommandPrintsChangesAndRefiltersCreatedTextures) {
    StartRenderer();
    EXPECT_EQ(CoreEnv_Run("r_texture_filtering\n"), "GL_LINEAR_MIPMAP_LINEAR\n");
    EXPECT_EQ(CoreEnv_Run("r_texture_filtering GL_BILINEAR\n"), "bad filter name\n");
    EXPECT_EQ(r_texture_filter_min, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(CoreEnv_Run("r_texture_filtering gl_nearest\n"), "");
    EXPECT_EQ(CoreEnv_Run("r_texture_filtering\n"), "GL_NEAREST\n");

    // The console background is mipmapped, the character set is not.
    GLint minFilter = 0, magFilter = 0;
    oglwBindTextureForced(0, 0);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(magFilter, GL_NEAREST);

    EXPECT_EQ(CoreEnv_Run("r_texture_filtering GL_LINEAR_MIPMAP_NEAREST\n"), "");
    oglwBindTextureForced(0, 1);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
    oglwBindTextureForced(0, 0);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR);

    r_texture_filter_min = 0x1234;
    EXPECT_EQ(CoreEnv_Run("r_texture_filtering\n"), "current filter is unknown\n");
}

TEST_F(TextureTable, WithoutVideoNothingIsCreated) {
    StartCore();
    oglwDestroy();
    EXPECT_EQ(R_Texture_create("charset", 128, 128, nullptr, 0, 1, 1, 1), 0);
    EXPECT_EQ(r_texture_count, 0);
}

}  // namespace
