// The sample game's content: a readable character set in the layout the
// drawing code expects, and every picture the status bar, screen and menus
// load, under its name and at the size their layout assumes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/pictures.h"
#include "lib/sample_game.h"
#include "lib/wav.h"

namespace {

// The ink pixels of a cell as 64 bits, row by row.
uint64_t GlyphBits(int c) {
    uint64_t bits = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            if (SampleGlyphPixel(c, x, y)) bits |= uint64_t(1) << (y * 8 + x);
    return bits;
}

int InkCount(int c) { return __builtin_popcountll(GlyphBits(c)); }

TEST(SampleFont, PrintableCharactersAreInkedAndAllDiffer) {
    EXPECT_GT(InkCount('A'), 8);
    EXPECT_EQ(InkCount(' '), 0);
    std::map<uint64_t, int> seen;
    for (int c = 33; c < 127; c++) {
        EXPECT_GT(InkCount(c), 0) << char(c);
        auto [it, fresh] = seen.emplace(GlyphBits(c), c);
        EXPECT_TRUE(fresh) << char(c) << " looks like " << char(it->second);
    }
    // Capitals and digits keep a blank column on each side, so words stay apart.
    for (int c : {'A', 'M', 'W', '0', '8'})
        for (int y = 0; y < 8; y++) {
            EXPECT_FALSE(SampleGlyphPixel(c, 0, y)) << char(c);
            EXPECT_FALSE(SampleGlyphPixel(c, 7, y)) << char(c);
        }
}

TEST(SampleFont, TheUpperHalfRepeatsTheLettersInAnotherInk) {
    for (int c = 33; c < 127; c++) {
        EXPECT_EQ(GlyphBits(c + 128), GlyphBits(c)) << char(c);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                if (SampleGlyphPixel(c, x, y)) {
                    EXPECT_EQ(SampleGlyphIndex(c, x, y), GLYPH_INK);
                    EXPECT_EQ(SampleGlyphIndex(c + 128, x, y), GLYPH_ALT_INK);
                }
    }
}

TEST(SampleFont, TheEngineCellsHoldTheirCharacters) {
    for (int c : {GLYPH_CURSOR_OFF, GLYPH_CURSOR_ON, GLYPH_ARROW, GLYPH_ARROW_DIM, GLYPH_BRACKET_LEFT,
                  GLYPH_BRACKET_RIGHT, GLYPH_RULE_LEFT, GLYPH_RULE, GLYPH_RULE_RIGHT, GLYPH_SLIDER_LEFT, GLYPH_SLIDER,
                  GLYPH_SLIDER_RIGHT, GLYPH_SLIDER_KNOB})
        EXPECT_GT(InkCount(c), 0) << c;
    // Blinking pairs change between their two phases.
    EXPECT_NE(GlyphBits(GLYPH_CURSOR_OFF), GlyphBits(GLYPH_CURSOR_ON));
    EXPECT_NE(GlyphBits(GLYPH_ARROW), GlyphBits(GLYPH_ARROW_DIM));
    // The separator's bar fills its cell edge to edge so a row of them joins up.
    EXPECT_TRUE(SampleGlyphPixel(GLYPH_RULE, 0, 4) && SampleGlyphPixel(GLYPH_RULE, 7, 4));
    EXPECT_TRUE(SampleGlyphPixel(GLYPH_SLIDER, 0, 3) && SampleGlyphPixel(GLYPH_SLIDER, 7, 3));
    // The ammunition digits are the digits, in the coloured ink.
    for (int d = 0; d < 10; d++) {
        EXPECT_EQ(GlyphBits(GLYPH_SMALL_DIGITS + d), GlyphBits('0' + d)) << d;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                if (SampleGlyphPixel('0' + d, x, y)) {
                    EXPECT_EQ(SampleGlyphIndex(GLYPH_SMALL_DIGITS + d, x, y), GLYPH_ALT_INK);
                }
    }
}

TEST(SampleFont, TheCharacterSetLumpHoldsEveryCellInItsGridPlace) {
    std::vector<uint8_t> chars = SampleConchars();
    ASSERT_EQ(chars.size(), 128u * 128u);
    for (int c : {int('A'), int('z'), 128 + 'Q', int(GLYPH_SLIDER_KNOB)})
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                EXPECT_EQ(chars[size_t(((c >> 4) * 8 + y) * 128 + (c & 15) * 8 + x)], SampleGlyphIndex(c, x, y));
    // A shadow falls below and right of the ink, never on it.
    EXPECT_EQ(SampleGlyphIndex('.', 2, 5), GLYPH_INK);
    EXPECT_EQ(SampleGlyphIndex('.', 4, 7), GLYPH_SHADOW);
    EXPECT_EQ(SampleGlyphIndex('.', 5, 7), 0);
}

// ------------------------------------------------------------- pictures

struct Size {
    int w, h;
};

std::map<std::string, Size> Sizes(const std::vector<Picture> &pictures) {
    std::map<std::string, Size> out;
    for (const Picture &p : pictures) {
        EXPECT_EQ(p.pixels.size(), size_t(p.width) * size_t(p.height)) << p.name;
        EXPECT_TRUE(out.emplace(p.name, Size{p.width, p.height}).second) << "twice: " << p.name;
    }
    return out;
}

TEST(SamplePictures, EveryLumpTheBarAndScreenLoadIsThereAtItsSize) {
    std::map<std::string, Size> wad = Sizes(SampleWadPictures());
    std::vector<std::pair<std::string, Size>> expected = {
        {"disc", {24, 24}}, {"backtile", {64, 64}}, {"ram", {32, 32}}, {"net", {32, 32}}, {"turtle", {32, 32}},
        {"num_colon", {16, 24}}, {"num_slash", {16, 24}}, {"sbar", {320, 24}}, {"ibar", {320, 24}},
        {"scorebar", {320, 24}}, {"face_invis", {24, 24}}, {"face_invul2", {24, 24}}, {"face_inv2", {24, 24}},
        {"face_quad", {24, 24}}, {"sb_key1", {16, 16}}, {"sb_quad", {16, 16}}, {"sb_sigil1", {8, 16}},
        {"vos_invbar1", {320, 24}}, {"vos_teambord", {24, 24}}};
    for (const char *set : {"num_", "anum_"}) {
        for (int d = 0; d < 10; d++) expected.push_back({set + std::to_string(d), {24, 24}});
        expected.push_back({std::string(set) + "minus", {24, 24}});
    }
    for (int f = 1; f <= 5; f++) {
        expected.push_back({"face" + std::to_string(f), {24, 24}});
        expected.push_back({"face_p" + std::to_string(f), {24, 24}});
    }
    for (const char *w : {"shotgun", "sshotgun", "nailgun", "snailgun", "rlaunch", "srlaunch", "lightng", "laser"}) {
        expected.push_back({std::string("inv_") + w, {24, 16}});
        expected.push_back({std::string("inv2_") + w, {24, 16}});
        for (int flash = 1; flash <= 5; flash++) expected.push_back({"inva" + std::to_string(flash) + "_" + w, {24, 16}});
    }
    for (const char *s : {"sb_shells", "sb_nails", "sb_rocket", "sb_cells", "sb_armor1", "sb_armor2", "sb_armor3"})
        expected.push_back({s, {24, 24}});
    for (const auto &[name, size] : expected) {
        auto it = wad.find(name);
        ASSERT_NE(it, wad.end()) << name;
        EXPECT_EQ(it->second.w, size.w) << name;
        EXPECT_EQ(it->second.h, size.h) << name;
    }
}

TEST(SamplePictures, MenuPicturesFitTheCanvasWhereThePagesDrawThem) {
    std::map<std::string, Size> loose = Sizes(SampleLoosePictures());
    // The item lists are drawn at x 72 with one item every 20 pixels.
    EXPECT_EQ(loose["gfx/mainmenu.lmp"].h, 5 * 20);
    EXPECT_EQ(loose["gfx/sp_menu.lmp"].h, 3 * 20);
    EXPECT_EQ(loose["gfx/mp_menu.lmp"].h, 3 * 20);
    for (const char *list : {"gfx/mainmenu.lmp", "gfx/sp_menu.lmp", "gfx/mp_menu.lmp"})
        EXPECT_LE(72 + loose[list].w, 320) << list;
    // Titles are centred on the 320-wide canvas; the completion title sits at x 64.
    for (const char *title : {"gfx/ttl_main.lmp", "gfx/ttl_sgl.lmp", "gfx/ttl_cstm.lmp", "gfx/p_multi.lmp",
                              "gfx/p_load.lmp", "gfx/p_save.lmp", "gfx/p_option.lmp", "gfx/pause.lmp",
                              "gfx/loading.lmp", "gfx/ranking.lmp", "gfx/finale.lmp"})
        EXPECT_LE(loose[title].w, 320) << title;
    EXPECT_LE(64 + loose["gfx/complete.lmp"].w, 320);
    EXPECT_EQ(loose["gfx/inter.lmp"].w, 160);
    EXPECT_EQ(loose["gfx/inter.lmp"].h, 144);
    EXPECT_EQ(loose["gfx/conback.lmp"].w, 320);
    EXPECT_EQ(loose["gfx/conback.lmp"].h, 200);
    EXPECT_EQ(loose["gfx/kplaque.lmp"].h, 144);
    EXPECT_LE(loose["gfx/menuplyr.lmp"].w * loose["gfx/menuplyr.lmp"].h, 4096);
    // The box's middle pieces are 16 wide (the frame steps two characters at a time), its ends 8.
    for (const char *piece : {"tm", "mm", "mm2", "bm"}) EXPECT_EQ(loose[std::string("gfx/box_") + piece + ".lmp"].w, 16);
    for (const char *piece : {"tl", "ml", "bl", "tr", "mr", "br"})
        EXPECT_EQ(loose[std::string("gfx/box_") + piece + ".lmp"].w, 8);
    for (int f = 1; f <= 6; f++) EXPECT_EQ(loose["gfx/menudot" + std::to_string(f) + ".lmp"].w, 16);
    for (int page = 0; page < 6; page++) EXPECT_EQ(loose["gfx/help" + std::to_string(page) + ".lmp"].w, 320);
}

// A title is its text in the character set: each glyph pixel a 2 x 2 block somewhere in the picture.
TEST(SamplePictures, TitlesAreTheirWordsInLargeLetters) {
    for (const Picture &p : SampleLoosePictures()) {
        if (p.name != "gfx/ttl_main.lmp") continue;
        std::string word = "MAIN MENU";
        ASSERT_EQ(p.width, TextWidth(word, 2) + 8);
        for (size_t i = 0; i < word.size(); i++)
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) {
                    bool ink = SampleGlyphPixel(word[i], x, y);
                    uint8_t at = p.at(4 + int(i) * 16 + 2 * x, 4 + 2 * y);
                    EXPECT_EQ(ink, at != TRANSPARENT_INDEX && at != 0) << word[i] << " " << x << "," << y;
                }
        return;
    }
    FAIL() << "no main menu title";
}

// Every texture of both levels is drawn, in more shades than the
// writer's two-colour checker, and each level's set holds a sky and a liquid.
TEST(SampleLevelContent, TexturesAreDrawnInManyShades) {
    for (const BspMapSpec &m : {SampleMap(), SampleSecondMap()}) {
        bool sky = false, liquid = false;
        for (const BspTexture &t : m.textures) {
            ASSERT_EQ(t.pixels.size(), size_t(t.width) * size_t(t.height)) << t.name;
            std::set<uint8_t> shades(t.pixels.begin(), t.pixels.end());
            EXPECT_GE(shades.size(), 3u) << t.name;
            sky |= t.name.rfind("sky", 0) == 0;
            liquid |= t.name[0] == '*';
        }
        EXPECT_TRUE(sky);
        EXPECT_TRUE(liquid);
        EXPECT_GE(m.lights.size(), 3u);
    }
}

// What the program precaches is in the game, and every sound is a mono PCM
// file with something to hear.
TEST(SampleLevelContent, EveryPrecachedFileIsThere) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (auto &[name, bytes] : SampleGameFiles()) files[name] = bytes;
    for (const char *model : SAMPLE_MODELS) EXPECT_EQ(files.count(model), 1u) << model;
    std::vector<std::string> sounds(std::begin(SAMPLE_SOUNDS), std::end(SAMPLE_SOUNDS));
    for (const char *s : {"wizard/hit.wav", "hknight/hit.wav", "weapons/tink1.wav", "weapons/ric1.wav",
                          "weapons/ric2.wav", "weapons/ric3.wav", "weapons/r_exp3.wav", "misc/menu1.wav"})
        sounds.push_back(s);
    for (const std::string &name : sounds) {
        SCOPED_TRACE(name);
        auto it = files.find("sound/" + name);
        ASSERT_NE(it, files.end());
        const std::vector<uint8_t> &wav = it->second;
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        size_t data = WavChunkOffset(wav, "data");
        ASSERT_NE(data, SIZE_MAX);
        bool loud = false;
        for (size_t i = data + 8; i + 1 < wav.size() && !loud; i += 2) loud = std::abs(int16_t(wav[i] | wav[i + 1] << 8)) > 500;
        EXPECT_TRUE(loud);
    }
    for (const char *script : {"korva.rc", "default.cfg", "progs.dat", "maps/start.bsp", "maps/second.bsp", "gfx.wad"})
        EXPECT_EQ(files.count(script), 1u) << script;
}

}  // namespace
