// The sample game's content: a readable character set in the layout the
// drawing code expects, every picture the status bar, screen and menus
// load, under its name and at the size their layout assumes, and mesh
// models whose vertex normals point out of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/alias.h"
#include "lib/pictures.h"
#include "lib/sample_game.h"
#include "lib/wav.h"
#include "renderer/normals.h"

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

// The set-up page recolours the shirt shades (16-31) and the trouser shades
// (96-111) of its player. Each makes one unbroken band of rows, the shirt
// above the trousers, so nothing else on the figure (its hair, say) takes
// the player's colours.
TEST(SamplePictures, OnTheSetUpPlayerOnlyShirtAndTrousersTakeThePlayersColours) {
    for (const Picture &p : SampleLoosePictures()) {
        if (p.name != "gfx/menuplyr.lmp") continue;
        const int first[2] = {16, 96};
        std::vector<int> rows[2];  // the rows holding any shade of each range
        for (int y = 0; y < p.height; y++)
            for (int k = 0; k < 2; k++) {
                bool any = false;
                for (int x = 0; x < p.width; x++) any |= p.at(x, y) >= first[k] && p.at(x, y) < first[k] + 16;
                if (any) rows[k].push_back(y);
            }
        for (int k = 0; k < 2; k++) {
            SCOPED_TRACE(first[k]);
            ASSERT_FALSE(rows[k].empty());
            EXPECT_EQ(rows[k].back() - rows[k].front() + 1, int(rows[k].size())) << "from row " << rows[k].front();
        }
        EXPECT_LT(rows[0].back(), rows[1].front());
        return;
    }
    FAIL() << "no player picture";
}

// The poses of a written mesh model, read back from its bytes.
struct WrittenMesh {
    alias_disk_header_t h{};
    std::vector<alias_disk_triangle_t> triangles;
    std::vector<std::vector<alias_vertex_t>> poses;

    float at(const alias_vertex_t &v, int k) const { return float(v.v[k]) * h.scale[k] + h.scale_origin[k]; }
};

WrittenMesh ReadMesh(const std::vector<uint8_t> &bytes) {
    WrittenMesh m;
    size_t pos = 0;
    auto take = [&](void *out, size_t n) {
        if (pos + n > bytes.size()) throw std::runtime_error("short mesh file");
        if (out) memcpy(out, bytes.data() + pos, n);
        pos += n;
    };
    auto i32 = [&] {
        int32_t v;
        take(&v, 4);
        return size_t(v);
    };
    take(&m.h, ALIAS_HEADER_SIZE);
    size_t image = size_t(m.h.skinwidth) * size_t(m.h.skinheight), nv = size_t(m.h.numverts);
    for (int s = 0; s < m.h.numskins; s++) {
        if (i32() == ALIAS_SKIN_SINGLE) {
            take(nullptr, image);
            continue;
        }
        size_t n = i32();
        take(nullptr, n * 4 + n * image);
    }
    take(nullptr, nv * ALIAS_STVERT_SIZE);
    m.triangles.resize(size_t(m.h.numtris));
    take(m.triangles.data(), m.triangles.size() * ALIAS_TRIANGLE_SIZE);
    auto pose = [&] {
        take(nullptr, ALIAS_FRAME_SIZE);
        m.poses.emplace_back(nv);
        take(m.poses.back().data(), nv * ALIAS_VERTEX_SIZE);
    };
    for (int f = 0; f < m.h.numframes; f++) {
        if (i32() == ALIAS_FRAME_SINGLE) {
            pose();
            continue;
        }
        size_t n = i32();
        take(nullptr, 8 + n * 4);
        for (size_t p = 0; p < n; p++) pose();
    }
    EXPECT_EQ(pos, bytes.size());
    return m;
}

float Dot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A box's corners shade as corners: each normal points away from the
// centre, and no two corners share one.
TEST(SampleMeshes, BoxCornerNormalsPointOutOfTheBox) {
    AliasModelSpec spec = AliasCube();
    AliasSetNormals(spec);
    WrittenMesh m = ReadMesh(AliasWrite(spec));
    ASSERT_EQ(m.poses.size(), 1u);
    const std::vector<alias_vertex_t> &verts = m.poses[0];
    float centre[3] = {0, 0, 0};
    for (const alias_vertex_t &v : verts)
        for (int k = 0; k < 3; k++) centre[k] += m.at(v, k) / float(verts.size());
    std::set<int> used;
    for (size_t i = 0; i < verts.size(); i++) {
        float out[3], length = 0;
        for (int k = 0; k < 3; k++) out[k] = m.at(verts[i], k) - centre[k], length += out[k] * out[k];
        const float *n = R_VertexNormals()[verts[i].normalindex];
        EXPECT_GT(Dot(n, out) / std::sqrt(length), 0.9f) << "corner " << i;
        used.insert(verts[i].normalindex);
    }
    EXPECT_EQ(used.size(), verts.size());
}

// In every pose of every mesh of the game, each corner's normal is on the
// outer side of each triangle it belongs to, and the normals vary.
TEST(SampleMeshes, EveryVertexNormalFacesTheWayItsTrianglesDo) {
    int meshes = 0;
    for (auto &[name, bytes] : SampleGameFiles()) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".mdl")) continue;
        SCOPED_TRACE(name);
        meshes++;
        WrittenMesh m = ReadMesh(bytes);
        ASSERT_FALSE(m.poses.empty());
        for (const std::vector<alias_vertex_t> &verts : m.poses) {
            std::set<int> used;
            for (const alias_disk_triangle_t &t : m.triangles) {
                const alias_vertex_t &a = verts.at(size_t(t.vertindex[0]));
                const alias_vertex_t &b = verts.at(size_t(t.vertindex[1]));
                const alias_vertex_t &c = verts.at(size_t(t.vertindex[2]));
                float e1[3], e2[3];
                for (int k = 0; k < 3; k++) e1[k] = m.at(b, k) - m.at(a, k), e2[k] = m.at(c, k) - m.at(a, k);
                float face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
                if (Dot(face, face) == 0) continue;
                for (const alias_vertex_t *v : {&a, &b, &c}) {
                    EXPECT_GT(Dot(R_VertexNormals()[v->normalindex], face), 0) << "triangle " << &t - m.triangles.data();
                    used.insert(v->normalindex);
                }
            }
            EXPECT_GE(used.size(), 8u);
        }
    }
    EXPECT_EQ(meshes, 5);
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
